# Runs TOOL --plain on annotated items nested 500 and 2000 parentheses deep,
# under a stack limit of STACK_KB (1024 for an optimised build): 500 levels
# must expand, 2000 must end in the nesting error, and neither may crash.
# The inputs are written to WORK.
file(MAKE_DIRECTORY ${WORK})

function(run_case depth out_status out_stdout out_stderr)
  string(REPEAT "(" ${depth} open)
  string(REPEAT ")" ${depth} close)
  set(input "${WORK}/parens${depth}.rs")
  file(WRITE ${input} "#[quorvel]\nimpl Deep for S {\n    async fn value(&self) -> u32 { ${open}self.0${close} }\n}\n")
  execute_process(
    COMMAND sh -c "ulimit -s ${STACK_KB} && exec \"$0\" --plain \"$1\"" ${TOOL} ${input}
    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(${out_status} "${status}" PARENT_SCOPE)
  set(${out_stdout} "${stdout}" PARENT_SCOPE)
  set(${out_stderr} "${stderr}" PARENT_SCOPE)
endfunction()

run_case(500 status stdout stderr)
if(NOT status EQUAL 0 OR NOT stdout MATCHES "Box" OR stdout MATCHES "compile_error")
  message(FATAL_ERROR "500 levels did not expand (status ${status}):\n${stderr}\n${stdout}")
endif()

run_case(2000 status stdout stderr)
if(NOT status EQUAL 1 OR NOT stderr MATCHES "nesting too deep")
  message(FATAL_ERROR "2000 levels: expected the nesting error, got status ${status}:\n${stderr}")
endif()
