# Shared build settings and helpers for every module.
include(CTest)
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Threads REQUIRED)

# Compiler cache: every preset compiles through ccache when it is installed
# (scripts/setup installs it; its files live in the user's cache folder).
# Paths under the checkout are hashed relative to it and written relative into
# debug information and __FILE__, so a clone in another folder reuses the
# objects another clone compiled.
find_program(PARVELLO_CCACHE ccache)
if(PARVELLO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(parvello_launcher env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    ${PARVELLO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${parvello_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${parvello_launcher})
endif()
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

# Sources include each other by their path from the project root
# ("platform/json/json.h"); generated files live under the build root.
include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})

# Real third-party data the suites read, kept in the repository (see its README).
set(PARVELLO_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/tests/data")
set(PARVELLO_ARTIFACTS_DIR "${PROJECT_BINARY_DIR}/artifacts")
file(MAKE_DIRECTORY "${PARVELLO_ARTIFACTS_DIR}")

set(PARVELLO_WARNINGS -Wall -Wextra -Wpedantic)
if(PARVELLO_WERROR)
  list(APPEND PARVELLO_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${PARVELLO_WARNINGS}>")

if(PARVELLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PARVELLO_FUZZ)
  # clang 16 implements what libstdc++ 12's <expected> needs but still reports
  # an older concepts level, which hides std::expected; raise the level.
  add_compile_options(-Wno-macro-redefined -D__cpp_concepts=202002L
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PARVELLO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Unity build: a library's or a test's sources are compiled eight to a
# translation unit, which parses the shared headers once per group instead of
# once per file. Each group is a generated file under <build>/unity that
# includes the sources by their path from the project root, so ccache hits
# from a clone in another folder too. A source whose file-local names clash
# with a neighbour's is kept out of the groups with
#   set_source_files_properties(file.cpp PROPERTIES PARVELLO_NO_UNITY ON)
# before the target is defined, or listed in cmake/unity_apart.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/unity_apart.cmake)
option(PARVELLO_UNITY "Compile the sources of each target in groups" ON)
set(PARVELLO_UNITY_GROUP 8 CACHE STRING "Sources per unity group")
if(PARVELLO_UNITY)
  # A header's file-local types used by a group's class are a normal part of
  # unity groups, not a fault.
  add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>")
endif()

# parvello_unity_sources(TARGET OUT_VAR SOURCES...) sets OUT_VAR to the
# sources the target compiles: the unity groups, plus what stays apart
# (generated files, sources outside the tree, the files kept out).
function(parvello_unity_sources target out_var)
  if(NOT PARVELLO_UNITY)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(kept "")
  set(grouped "")
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(skip "${src}" PARVELLO_NO_UNITY)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    string(FIND "${abs}" "${PROJECT_BINARY_DIR}/" in_build)
    if(rel IN_LIST PARVELLO_UNITY_APART)
      set(skip ON)
    endif()
    if(abs MATCHES "\\.cpp$" AND NOT skip AND NOT rel MATCHES "^\\.\\./" AND EXISTS "${abs}"
       AND NOT in_build EQUAL 0)
      list(APPEND grouped "${rel}")
      # Headers beside the sources stay visible to AUTOMOC.
      string(REGEX REPLACE "\\.cpp$" ".h" header "${abs}")
      if(EXISTS "${header}")
        list(APPEND kept "${header}")
      endif()
    else()
      list(APPEND kept "${src}")
    endif()
  endforeach()
  list(LENGTH grouped count)
  set(index 0)
  set(group 0)
  set(content "")
  set(dir "${PROJECT_BINARY_DIR}/unity")
  foreach(rel IN LISTS grouped)
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR in_group "${index} % ${PARVELLO_UNITY_GROUP}")
    if(in_group EQUAL 0 OR index EQUAL count)
      set(file "${dir}/${target}_${group}.cpp")
      # Rewritten only when the group changes, so a reconfigure rebuilds nothing.
      set(old "")
      if(EXISTS "${file}")
        file(READ "${file}" old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE "${file}" "${content}")
      endif()
      list(APPEND kept "${file}")
      set(content "")
      math(EXPR group "${group} + 1")
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# parvello_library(NAME SOURCES ... [LIBS ...]) defines parvello_<NAME>.
function(parvello_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  parvello_unity_sources(parvello_${name} sources ${ARG_SOURCES})
  add_library(parvello_${name} STATIC ${sources})
  target_link_libraries(parvello_${name} PUBLIC ${ARG_LIBS})
endfunction()

# The suites labelled "threads" also run under ThreadSanitizer; this target
# builds just them.
add_custom_target(parvello_threads_tests)

# The suites labelled "sanitize" run again under the sanitizers: every
# parvello_test, plus the suites named with parvello_sanitize_test. This
# target builds just what they run.
add_custom_target(parvello_sanitize_tests)

# parvello_sanitize_test(TEST TARGETS ...) labels a test registered with
# add_test "sanitize" and has parvello_sanitize_tests build the programs it runs.
function(parvello_sanitize_test test)
  cmake_parse_arguments(ARG "" "" "TARGETS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS sanitize)
  if(ARG_TARGETS)
    add_dependencies(parvello_sanitize_tests ${ARG_TARGETS})
  endif()
endfunction()

# The folders tests and benchmarks read, compiled once into a generated
# source (see tests/support/test_paths.h) rather than into every test, so no
# absolute path of this checkout reaches the other tests' compile lines.
if(BUILD_TESTING OR PARVELLO_BENCH)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/test_paths.cpp" CONTENT
"#include \"tests/support/test_paths.h\"

namespace parvello::test_paths {

const char* source_dir() { return \"${PROJECT_SOURCE_DIR}\"; }
const char* test_data_dir() { return \"${PARVELLO_TESTDATA_DIR}\"; }
const char* artifacts_dir() { return \"${PARVELLO_ARTIFACTS_DIR}\"; }
const char* peers_dir() { return \"${PROJECT_SOURCE_DIR}/tests/peers\"; }
const char* headless_exe() { return \"$<TARGET_FILE:parvello-headless>\"; }

}  // namespace parvello::test_paths
")
  add_library(parvello_test_paths STATIC "${PROJECT_BINARY_DIR}/test_paths.cpp")
endif()

# parvello_test(NAME SOURCES ... [LIBS ...]) defines a GoogleTest executable
# registered with CTest. Tests find the checkout, the third-party test data and
# the artifact folder through tests/support/test_paths.h.
function(parvello_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  parvello_unity_sources(${name} sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} parvello_test_paths GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(parvello_threads_tests ${name})
  endif()
  add_dependencies(parvello_sanitize_tests ${name})
  # Listing a program's tests loads its libraries (Qt's, for the desktop
  # backend's), which on a busy machine takes far longer than the default 5 s
  # allows; the limit only bounds a hang.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # The labels are set once the tests are discovered: gtest_discover_tests
  # passes its properties on as one flat list, where every label after the
  # first would be read as a property name.
  list(APPEND ARG_LABELS sanitize)
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/e2e_test.cmake)

# parvello_benchmark(NAME SOURCES ... [LIBS ...]) defines a Google Benchmark
# executable; benchmarks are run by scripts/bench, never by the test suite.
function(parvello_benchmark name)
  if(NOT PARVELLO_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} parvello_test_paths benchmark::benchmark Threads::Threads)
endfunction()

# parvello_fuzzer(NAME SOURCES ... [LIBS ...]) defines a libFuzzer target in
# the fuzz configuration (clang), for long runs. Every other configuration
# builds NAME_replay instead: the same entry point run over the seed corpus in
# corpus/NAME/ beside the CMakeLists.txt, registered as a test, so an input
# added there once keeps being tried.
function(parvello_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(PARVELLO_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set_tests_properties(${name}_replay PROPERTIES LABELS fuzz-replay TIMEOUT 120)
  parvello_sanitize_test(${name}_replay TARGETS ${name}_replay)
endfunction()
