# Runs a trace and compares it with the stored one; with GOLDEN_UPDATE set in the
# environment it stores the new trace instead.
execute_process(COMMAND ${TRACE} ${SCRIPT} OUTPUT_VARIABLE trace RESULT_VARIABLE code ERROR_VARIABLE errors
                WORKING_DIRECTORY ${WORKDIR})
string(APPEND trace "exit ${code}\n")
if(DEFINED ENV{GOLDEN_UPDATE})
  file(WRITE ${EXPECTED} "${trace}")
  message("stored ${EXPECTED}")
  return()
endif()
file(READ ${EXPECTED} expected)
if(NOT trace STREQUAL expected)
  file(WRITE ${WORKDIR}/actual.trace "${trace}")
  execute_process(COMMAND diff -u ${EXPECTED} ${WORKDIR}/actual.trace OUTPUT_VARIABLE difference)
  string(SUBSTRING "${difference}" 0 6000 difference)
  message(FATAL_ERROR "the trace differs from ${EXPECTED} (the new one is ${WORKDIR}/actual.trace; "
                      "GOLDEN_UPDATE=1 ctest -R golden stores it):\n${errors}\n${difference}")
endif()
