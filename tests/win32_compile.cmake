# Compiles every source above the platform seam for 32-bit Windows, against the system's
# headers, so that our own declarations of those interfaces never drift from the real ones.
string(REPLACE "^" ";" include_list "${INCLUDES}")
set(include_flags)
foreach(dir ${include_list})
  list(APPEND include_flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${OUT})
set(failed 0)
foreach(source ${SOURCES})
  get_filename_component(name ${source} NAME_WE)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror ${include_flags}
            -c ${source} -o ${OUT}/${name}.o
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message("${source}:\n${output}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the program does not compile for 32-bit Windows")
endif()
list(LENGTH SOURCES count)
message("${count} sources compile for 32-bit Windows")
