# quorvel-expand (TOOL) run as users run it: on a file, on standard input,
# with every way of getting its arguments or its input wrong. Scratch files
# go to WORK.
#
# The first check is that the tool changes no file but its standard output:
# inputs declare `mod x;` and `#[path = ".../other.rs"] mod v;`, whose
# files rustfmt would reformat in place if it were given a file to format.
cmake_minimum_required(VERSION 3.16)  # today's policies (empty list elements, quoting)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/project ${WORK}/elsewhere)

set(failures "")
# check(<condition> MESSAGE <what>): records <what> when <condition> is false.
macro(check)
  cmake_parse_arguments(CHECK "" "" "MESSAGE" ${ARGN})
  if(NOT (${CHECK_UNPARSED_ARGUMENTS}))
    string(APPEND failures "\n  ${CHECK_MESSAGE}")
  endif()
endmacro()

# Runs the tool in the project folder with TMPDIR pointing there, so that a
# temporary file it made would show in the folder's snapshot.
function(run_tool prefix)
  cmake_parse_arguments(RUN "" "INPUT" "ARGS" ${ARGN})
  set(input_option "")
  if(RUN_INPUT)
    set(input_option INPUT_FILE ${RUN_INPUT})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/project ${TOOL} ${RUN_ARGS}
                  WORKING_DIRECTORY ${WORK}/project ${input_option}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

# Every file and folder below WORK with its size, time and content hash.
function(snapshot out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${WORK} ${WORK}/*)
  list(SORT entries)
  set(lines "")
  foreach(entry ${entries})
    if(IS_DIRECTORY ${WORK}/${entry})
      list(APPEND lines "${entry}/")
    else()
      file(SIZE ${WORK}/${entry} size)
      file(TIMESTAMP ${WORK}/${entry} time "%Y-%m-%dT%H:%M:%S")
      file(SHA256 ${WORK}/${entry} hash)
      list(APPEND lines "${entry} ${size} ${time} ${hash}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# ---- No other file changes ---------------------------------------------------
# Two inputs, as rustfmt formats a file only when it finds every module the
# file declares: one names another folder's file, one a file beside it.
set(item "#[quorvel]\ntrait Store {\n    async fn get(&self, key: u32) -> Option<u8>;\n}\n")
file(WRITE ${WORK}/project/path.rs "#[path = \"${WORK}/elsewhere/other.rs\"]\nmod v;\n\n${item}")
file(WRITE ${WORK}/project/beside.rs "mod x;\n\n${item}")
# Badly formatted on purpose: rustfmt would change them.
file(WRITE ${WORK}/project/x.rs "fn   x( ) {  }\n")
file(WRITE ${WORK}/elsewhere/other.rs "fn   other( ) {  }\n")
find_program(RUSTFMT rustfmt)
snapshot(before)
foreach(input path.rs beside.rs)
  foreach(args "${input}" "--plain\;${input}" "-")
    run_tool(r ARGS ${args} INPUT ${WORK}/project/${input})
    set(run "${input}, arguments `${args}`")
    check(r_status EQUAL 0 MESSAGE "${run}: status ${r_status}: ${r_err}")
    check(r_out MATCHES ":: ?core ?:: ?pin ?:: ?Pin" MESSAGE "${run}: no expansion in the output")
    if(RUSTFMT AND NOT args MATCHES "--plain")
      check(r_out MATCHES "\n    fn get<'life0, 'quorvel>" MESSAGE "${run}: not formatted")
    endif()
  endforeach()
endforeach()
snapshot(after)
check(before STREQUAL after MESSAGE "files changed:\n    before: ${before}\n    after:  ${after}")

# ---- Standard input ------------------------------------------------------------
run_tool(file ARGS --plain ${INPUT})
run_tool(stdin ARGS --plain - INPUT ${INPUT})
check(stdin_status EQUAL 0 AND stdin_out STREQUAL file_out MESSAGE "`-` does not read standard input")

# ---- Arguments --------------------------------------------------------------------
foreach(help "--help" "-h")
  run_tool(r ARGS ${help})
  check(r_status EQUAL 0 AND r_out MATCHES "^usage: quorvel-expand" MESSAGE "${help}: no usage")
endforeach()
foreach(args "" "--frobnicate\;x.rs" "x.rs\;beside.rs")
  run_tool(r ARGS ${args})
  check(r_status EQUAL 2 AND r_err MATCHES "usage: quorvel-expand" MESSAGE "`${args}`: status ${r_status}")
endforeach()
run_tool(r ARGS -- beside.rs)
check(r_status EQUAL 0 MESSAGE "`-- beside.rs`: status ${r_status}")

# ---- Inputs that cannot be read or lexed -----------------------------------------
string(ASCII 255 not_utf8)
file(WRITE ${WORK}/latin1.rs "// caf${not_utf8}\nfn f() {}\n")
file(WRITE ${WORK}/unclosed.rs "struct A;\n\n#[quorvel]\ntrait T {\n    fn f(\n}\n")
file(WRITE ${WORK}/bad.rs "struct A;\n\nstruct B {\n    x: u8 u8\n}\n")
set(error_cases
  "${WORK}/project|Is a directory"
  "${WORK}/missing.rs|No such file or directory"
  "${WORK}/project/x.rs/y.rs|Not a directory"
  "${WORK}/latin1.rs|latin1.rs:1:7: invalid UTF-8"
  "${WORK}/unclosed.rs|unclosed.rs:6:1: mismatched closing delimiter"
  "${WORK}/bad.rs|bad.rs:4:11: expected `,`")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")  # root reads files whatever their mode
  file(WRITE ${WORK}/secret.rs "fn f() {}\n")
  execute_process(COMMAND chmod 000 ${WORK}/secret.rs)
  list(APPEND error_cases "${WORK}/secret.rs|Permission denied")
endif()
foreach(case ${error_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 path)
  list(GET parts 1 message)
  run_tool(r ARGS --plain ${path})
  check(r_status EQUAL 1 MESSAGE "${path}: status ${r_status}, expected 1")
  check(r_err MATCHES "${message}" MESSAGE "${path}: expected \"${message}\", got \"${r_err}\"")
endforeach()

if(failures)
  message(FATAL_ERROR "quorvel-expand:${failures}")
endif()
