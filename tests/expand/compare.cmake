# Runs TOOL --plain INPUT and compares its output with EXPECTED.
execute_process(COMMAND ${TOOL} --plain ${INPUT} OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${INPUT}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "expansion of ${INPUT} differs from ${EXPECTED}:\n${actual}")
endif()
