# Runs TOOL --plain INPUT and compares its output with EXPECTED. On a
# difference the output goes to ACTUAL (in the build tree) and the diff to
# the test's output. With QUORVEL_BLESS=1 in the environment it writes EXPECTED
# instead, when the output differs from it.
cmake_minimum_required(VERSION 3.16)  # today's policies (empty list elements, quoting)
execute_process(COMMAND ${TOOL} --plain ${INPUT} OUTPUT_VARIABLE actual ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${INPUT} (status ${status}):\n${errors}")
endif()
set(expected "")
if(EXISTS ${EXPECTED})
  file(READ ${EXPECTED} expected)
endif()
if("$ENV{QUORVEL_BLESS}" STREQUAL "1")
  if(NOT EXISTS ${EXPECTED} OR NOT actual STREQUAL expected)
    file(WRITE ${EXPECTED} "${actual}")
    message(STATUS "wrote ${EXPECTED}")
  endif()
  return()
endif()
if(NOT EXISTS ${EXPECTED})
  message(FATAL_ERROR "${EXPECTED} is missing (QUORVEL_BLESS=1 writes it)")
endif()
if(NOT actual STREQUAL expected)
  file(WRITE ${ACTUAL} "${actual}")
  # The diff goes straight to the test's output: message() would reflow it.
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${ACTUAL})
  endif()
  message(FATAL_ERROR "expansion of ${INPUT} differs from ${EXPECTED} "
                      "(QUORVEL_BLESS=1 rewrites it; the output is in ${ACTUAL})")
endif()
