# Configures small projects that register a desktop suite with
# parvello_e2e_test (cmake/e2e_test.cmake): a well-formed registration
# configures, and one with an argument the function does not know, a keyword
# given no value, or no SCRIPT, stops the configuration and says why.
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P registration_check.cmake
cmake_minimum_required(VERSION 3.25)

function(configure_case name registration expect_success expect_text)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/source")
  file(WRITE "${dir}/source/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(registration NONE)
include(CTest)
set(PARVELLO_ARTIFACTS_DIR \"${dir}/artifacts\")
include(\"${SOURCE_DIR}/cmake/e2e_test.cmake\")
add_executable(parvello IMPORTED)
set_target_properties(parvello PROPERTIES IMPORTED_LOCATION \"${dir}/parvello\")
${registration}
")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${dir}/source" -B "${dir}/build"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: a well-formed registration did not configure:\n${out}${err}")
  endif()
  if(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the registration configured, but must stop the configuration")
  endif()
  if(NOT "${err}" MATCHES "${expect_text}")
    message(FATAL_ERROR "${name}: expected '${expect_text}' in what configuring said:\n${err}")
  endif()
  message(STATUS "${name}: as expected")
endfunction()

configure_case(well_formed
  "parvello_e2e_test(e2e_example SCRIPT example.test.mjs LABELS peers ENVIRONMENT \"A=1\")" TRUE "")
configure_case(unknown_argument
  "parvello_e2e_test(e2e_example SCRIPT example.test.mjs TIMEOUT 600)" FALSE
  "unknown argument\\(s\\): TIMEOUT;600")
configure_case(no_script "parvello_e2e_test(e2e_example LABELS peers)" FALSE "SCRIPT names the suite's file")
# A keyword given no value, whichever it is, is named: none is taken as empty.
foreach(keyword SCRIPT EXE LABELS ENVIRONMENT)
  set(others "")
  if(NOT keyword STREQUAL "SCRIPT")
    set(others "SCRIPT example.test.mjs")
  endif()
  configure_case(no_value_${keyword} "parvello_e2e_test(e2e_example ${others} ${keyword})" FALSE
    "no value given for ${keyword}")
endforeach()
