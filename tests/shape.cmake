# Checks that keep the source tree's shape (tests/shape.py): each prints the offending file
# and line.
foreach(check extern system-headers conditionals circles model)
  add_test(NAME shape_${check} COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape.py ${CMAKE_SOURCE_DIR} ${check})
  set_tests_properties(shape_${check} PROPERTIES LABELS shape)
endforeach()
# The checks themselves find what they are for, in a small tree made for them.
add_test(NAME shape_checks_find_offences COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape_test.py ${CMAKE_CXX_COMPILER})
set_tests_properties(shape_checks_find_offences PROPERTIES LABELS shape)
if(BRENVALD_SDL)
  add_test(NAME shape_reader_symbols
    COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape.py ${CMAKE_SOURCE_DIR} symbols $<TARGET_FILE:brenvald>)
  set_tests_properties(shape_reader_symbols PROPERTIES LABELS shape)
  # Nothing of the SDL platform is there for its tests only: what platform_sdl defines for
  # others, the reader itself uses.  Unoptimised objects only (an optimised build may inline
  # a call within a file away and leave no trace of the use).
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_test(NAME shape_platform_uses
      COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape.py ${CMAKE_SOURCE_DIR} uses $<TARGET_FILE:platform_sdl>
              $<TARGET_FILE:program> $<TARGET_FILE:platform_winapi> $<TARGET_OBJECTS:brenvald>)
    set_tests_properties(shape_platform_uses PROPERTIES LABELS shape)
  endif()
endif()
