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

# Runs the tool in the project folder (or DIR) with TMPDIR pointing there,
# so that a temporary file it made would show in the folder's snapshot, and
# with PATH when given. No run may take a minute: one that waits for
# something that never comes fails instead of stopping the test.
function(run_tool prefix)
  cmake_parse_arguments(RUN "" "INPUT;PATH;DIR" "ARGS" ${ARGN})
  set(input_option "")
  if(RUN_INPUT)
    set(input_option INPUT_FILE ${RUN_INPUT})
  endif()
  set(path_option "")
  if(RUN_PATH)
    set(path_option "PATH=${RUN_PATH}")
  endif()
  if(NOT RUN_DIR)
    set(RUN_DIR ${WORK}/project)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/project ${path_option}
                          ${TOOL} ${RUN_ARGS}
                  WORKING_DIRECTORY ${RUN_DIR} ${input_option} TIMEOUT 60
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
foreach(args "" "--frobnicate\;x.rs" "x.rs\;beside.rs" "--plain\;--format\;beside.rs"
             "--rustfmt-timeout\;beside.rs" "--rustfmt-timeout\;0\;beside.rs"
             "--rustfmt-timeout\;soon\;beside.rs")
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

# ---- Inputs past the size limit, and inputs that may never end ----------------
# The lexer takes sources up to 1 GiB: a longer input fails as it is read
# (an endless device is not read to its end first) and a huge regular file
# before it is read (nothing is reserved for it).
# (check() is a macro: what it is given is read twice, so no regular
# expressions with escapes go into it.)
set(too_large "source text too large to lex (more than 1073741823 bytes)\n")
if(EXISTS /dev/zero)
  run_tool(r ARGS --plain /dev/zero)
  check(r_status EQUAL 1 AND r_err STREQUAL "/dev/zero: ${too_large}"
        MESSAGE "/dev/zero: status ${r_status}: ${r_err}")
  run_tool(r ARGS --plain - INPUT /dev/zero)
  check(r_status EQUAL 1 AND r_err STREQUAL "<stdin>: ${too_large}"
        MESSAGE "- < /dev/zero: status ${r_status}: ${r_err}")
endif()
find_program(TRUNCATE truncate)
if(TRUNCATE)
  execute_process(COMMAND ${TRUNCATE} -s 100G ${WORK}/sparse.rs RESULT_VARIABLE truncated)
  if(truncated EQUAL 0)
    run_tool(r ARGS --plain ${WORK}/sparse.rs)
    check(r_status EQUAL 1 AND r_err STREQUAL "${WORK}/sparse.rs: ${too_large}"
          MESSAGE "100 GB sparse file: status ${r_status}: ${r_err}")
  endif()
  file(REMOVE ${WORK}/sparse.rs)
endif()
# A FIFO that no process writes to is refused at once instead of waiting in
# open() forever; a pipe being written to reads as any input.
find_program(MKFIFO mkfifo)
if(MKFIFO)
  execute_process(COMMAND ${MKFIFO} ${WORK}/fifo.rs)
  run_tool(r ARGS --plain ${WORK}/fifo.rs)
  check(r_status EQUAL 1 AND r_err MATCHES "fifo.rs: cannot read: no process is writing to this FIFO"
        MESSAGE "FIFO without a writer: status ${r_status}: ${r_err}")
endif()
execute_process(COMMAND sh -c "cat \"$1\" | \"$2\" --plain /dev/stdin" sh ${INPUT} ${TOOL}
                TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check(status EQUAL 0 AND out STREQUAL file_out MESSAGE "a pipe by its path: status ${status}: ${err}")

# ---- Items the attribute rejects ---------------------------------------------------
# Printed as the macro's compile_error!, as the compiler would get them; each
# error goes to standard error at its place, and the status is 1.
file(WRITE ${WORK}/rejected.rs [=[
struct A;

#[quorvel]
struct S;

#[quorvel(Send)]
trait T {
    async fn f(&self);
}

mod m {
    #[quorvel]
    fn f() {}
}

#[quorvel]
trait Good {
    async fn g(&self);
}
]=])
run_tool(r ARGS --plain ${WORK}/rejected.rs)
set(not_an_item "expected one of: `unsafe`, `pub`, `trait`, `impl`")
set(bad_args "expected #[quorvel] or #[quorvel(?Send)]")
set(rejected "${WORK}/rejected.rs")
check(r_status EQUAL 1 MESSAGE "rejected items: status ${r_status}")
check(r_err STREQUAL "${rejected}:4:1: ${not_an_item}\n${rejected}:6:1: ${bad_args}\n${rejected}:13:5: ${not_an_item}\n"
      MESSAGE "rejected items: errors on standard error: ${r_err}")
set(error_call ":: core :: compile_error ! { \"")
string(ASCII 59 semicolon)
string(CONCAT rejected_out "struct A ${semicolon}\n${error_call}${not_an_item}\" }\n${error_call}${bad_args}\" }\n"
       "mod m { ${error_call}${not_an_item}\" } }\ntrait Good {")
string(FIND "${r_out}" "${rejected_out}" at)
check(at EQUAL 0 MESSAGE "rejected items: expected output starting \"${rejected_out}\", got \"${r_out}\"")
check(r_out MATCHES "fn g < 'life0 , 'quorvel >" MESSAGE "rejected items: the valid item is not expanded")

# ---- rustfmt that hangs, fails or is missing --------------------------------------
# Fake rustfmt programs on the PATH. Whatever rustfmt does, the output is
# all there, unformatted where it failed, with the reason on standard error.
# Only --format makes a failure of rustfmt fail the tool.
function(fake_rustfmt name script)
  file(MAKE_DIRECTORY ${WORK}/fake_${name})
  file(WRITE ${WORK}/fake_${name}/rustfmt "#!/bin/sh\n${script}\n")
  execute_process(COMMAND chmod +x ${WORK}/fake_${name}/rustfmt)
endfunction()
fake_rustfmt(hangs "exec sleep 600")
fake_rustfmt(fails "cat >/dev/null\necho 'Could not parse TOML: key with no value' >&2\nexit 3")
# Exits, but leaves a process behind holding its output open.
fake_rustfmt(lingers "sleep 600 &\necho $! > ${WORK}/lingering.pid\nexec cat")
file(MAKE_DIRECTORY ${WORK}/fake_missing)
run_tool(plain ARGS --plain beside.rs)
set(unformatted "part of the output is not formatted: rustfmt")
set(timed_out "${unformatted} took too long and was stopped (see --rustfmt-timeout)")
set(failed "${unformatted} failed (exit status 3):\nCould not parse TOML: key with no value")
set(missing "the output is not formatted: rustfmt is not on the PATH")
# fake | arguments (separated by commas) | status | standard error
set(rustfmt_cases
  "hangs|--rustfmt-timeout,0.5|0|quorvel-expand: warning: ${timed_out}\n"
  "hangs|--format,--rustfmt-timeout,0.5|1|quorvel-expand: error: ${timed_out}\n"
  "lingers|--rustfmt-timeout,0.5|0|quorvel-expand: warning: ${timed_out}\n"
  "fails||0|quorvel-expand: warning: ${failed}\n"
  "fails|--format|1|quorvel-expand: error: ${failed}\n"
  "missing||0|"
  "missing|--format|1|quorvel-expand: error: ${missing}\n")
foreach(case ${rustfmt_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 fake)
  list(GET parts 1 args)
  list(GET parts 2 status)
  list(GET parts 3 message)
  string(REPLACE "," ";" args "${args}")
  set(run "rustfmt that ${fake}, arguments `${args}`")
  set(path "${WORK}/fake_${fake}:$ENV{PATH}")
  if(fake STREQUAL "missing")
    set(path "${WORK}/fake_missing")
  endif()
  run_tool(r ARGS ${args} beside.rs PATH "${path}")
  check(r_status EQUAL status MESSAGE "${run}: status ${r_status}, expected ${status}: ${r_err}")
  check(r_err STREQUAL message MESSAGE "${run}: expected \"${message}\", got \"${r_err}\"")
  check(r_out STREQUAL plain_out MESSAGE "${run}: the output is not the unformatted one: ${r_out}")
endforeach()
if(EXISTS ${WORK}/lingering.pid)
  file(READ ${WORK}/lingering.pid lingering)
  string(STRIP "${lingering}" lingering)
  # Gone, or a zombie that its new parent has not reaped yet.
  set(state "gone")
  if(EXISTS /proc/${lingering}/stat)
    file(READ /proc/${lingering}/stat stat)
    string(REGEX MATCH "\\) ([A-Za-z])" ignored "${stat}")
    set(state "${CMAKE_MATCH_1}")
  endif()
  check(state STREQUAL "gone" OR state STREQUAL "Z"
        MESSAGE "the process rustfmt left behind runs on (state ${state})")
  if(NOT (state STREQUAL "gone" OR state STREQUAL "Z"))
    execute_process(COMMAND kill ${lingering})
  endif()
endif()
# The real rustfmt with a broken rustfmt.toml where it runs.
if(RUSTFMT)
  file(MAKE_DIRECTORY ${WORK}/broken_config)
  file(WRITE ${WORK}/broken_config/rustfmt.toml "max_width = \"wide\"\n")
  run_tool(r ARGS ${WORK}/project/beside.rs DIR ${WORK}/broken_config)
  check(r_status EQUAL 0 AND r_out STREQUAL plain_out
        MESSAGE "broken rustfmt.toml: status ${r_status}, output ${r_out}")
  check(r_err MATCHES "^quorvel-expand: warning: ${unformatted} failed .exit status 1.:\n.*rustfmt.toml.*max_width"
        MESSAGE "broken rustfmt.toml: expected rustfmt's complaint, got \"${r_err}\"")
endif()

if(failures)
  message(FATAL_ERROR "quorvel-expand:${failures}")
endif()
