# Registering a desktop suite (tests/e2e/*.test.mjs): the one way, used by
# every suite.

# The limit of every desktop suite (label e2e). It bounds a hang, never the
# speed of the machine: on a busy machine of two cores a suite may take many
# times what it takes on an idle one, and its steps wait for conditions.
set(PARVELLO_E2E_TIMEOUT 1200 CACHE STRING "ctest limit of a desktop suite, in seconds")

# parvello_e2e_test(NAME SCRIPT file.test.mjs [EXE target] [LABELS label...]
#                   [ENVIRONMENT VAR=value...] [SANITIZE])
# registers tests/e2e/<file> as the suite NAME: it drives the real browser on
# a virtual display of its own, with the label e2e (and LABELS), two of
# ctest's slots, the hang bound PARVELLO_E2E_TIMEOUT, PARVELLO_EXE naming the
# browser (the target EXE, `parvello` unless given) and PARVELLO_ARTIFACTS_DIR
# the folder for its pictures, plus ENVIRONMENT. SANITIZE runs it in the
# sanitizer phase too, building EXE there. A missing SCRIPT or an argument it
# does not know stops the configuration: nothing is ignored without a word.
function(parvello_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SANITIZE" "SCRIPT;EXE" "LABELS;ENVIRONMENT")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "parvello_e2e_test(${name}): unknown argument(s): ${ARG_UNPARSED_ARGUMENTS} "
      "(it takes SCRIPT, EXE, LABELS, ENVIRONMENT and SANITIZE)")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "parvello_e2e_test(${name}): no value given for ${ARG_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT ARG_SCRIPT)
    message(FATAL_ERROR "parvello_e2e_test(${name}): SCRIPT names the suite's file in tests/e2e")
  endif()
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(NOT ARG_EXE)
    set(ARG_EXE parvello)
  endif()
  find_program(PARVELLO_NODE node REQUIRED)
  add_test(NAME ${name}
    COMMAND ${PARVELLO_NODE} --experimental-websocket --test-reporter=tap --test
            ${PROJECT_SOURCE_DIR}/tests/e2e/${ARG_SCRIPT})
  set(environment "PARVELLO_EXE=$<TARGET_FILE:${ARG_EXE}>" "PARVELLO_ARTIFACTS_DIR=${PARVELLO_ARTIFACTS_DIR}"
    ${ARG_ENVIRONMENT})
  set(labels e2e ${ARG_LABELS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${PARVELLO_E2E_TIMEOUT}
    PROCESSORS 2 ENVIRONMENT "${environment}")
  if(ARG_SANITIZE)
    parvello_sanitize_test(${name} TARGETS ${ARG_EXE})
  endif()
endfunction()
