# Runs TOOL --plain INPUT and compares its output with EXPECTED; with
# QUORVEL_BLESS=1 in the environment it writes EXPECTED instead.
cmake_minimum_required(VERSION 3.16)  # today's policies (empty list elements, quoting)
execute_process(COMMAND ${TOOL} --plain ${INPUT} OUTPUT_VARIABLE actual ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${INPUT} (status ${status}):\n${errors}")
endif()
if("$ENV{QUORVEL_BLESS}" STREQUAL "1")
  file(WRITE ${EXPECTED} "${actual}")
  message(STATUS "wrote ${EXPECTED}")
  return()
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "expansion of ${INPUT} differs from ${EXPECTED} "
                      "(QUORVEL_BLESS=1 rewrites it):\n${actual}")
endif()
