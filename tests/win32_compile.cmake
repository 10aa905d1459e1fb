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

# Then link them, with the resources, against the system's DirectDraw and WINMM.
if(WINDRES)
  string(REPLACE "^" ";" resource_defines "${RESOURCE_DEFINES}")
  execute_process(
    COMMAND ${WINDRES} ${resource_defines} -I ${RESOURCE_DIR} ${RESOURCE_DIR}/resource.rc -O coff -o ${OUT}/resource.o
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the resource script does not compile:\n${output}")
  endif()
  file(GLOB objects ${OUT}/*.o)
  execute_process(
    COMMAND ${COMPILER} -mwindows -static -o ${OUT}/brenvald.exe ${objects} -lddraw -lwinmm
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program does not link for 32-bit Windows:\n${output}")
  endif()
  message("linked ${OUT}/brenvald.exe")
endif()
