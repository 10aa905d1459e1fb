# Checks that keep the source tree's shape (tests/shape.py): each prints the offending file
# and line.
foreach(check extern system-headers conditionals circles)
  add_test(NAME shape_${check} COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape.py ${CMAKE_SOURCE_DIR} ${check})
  set_tests_properties(shape_${check} PROPERTIES LABELS shape)
endforeach()
# The checks themselves find what they are for, in a small tree made for them.
add_test(NAME shape_checks_find_offences COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape_test.py)
set_tests_properties(shape_checks_find_offences PROPERTIES LABELS shape)
if(BRENVALD_SDL)
  add_test(NAME shape_reader_symbols
    COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/shape.py ${CMAKE_SOURCE_DIR} symbols $<TARGET_FILE:brenvald>)
  set_tests_properties(shape_reader_symbols PROPERTIES LABELS shape)
endif()
