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

# parvello_library(NAME SOURCES ... [LIBS ...]) defines parvello_<NAME>.
function(parvello_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(parvello_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(parvello_${name} PUBLIC ${ARG_LIBS})
endfunction()

# The suites labelled "threads" also run under ThreadSanitizer; this target
# builds just them.
add_custom_target(parvello_threads_tests)

# parvello_test(NAME SOURCES ... [LIBS ...]) defines a GoogleTest executable
# registered with CTest. Tests find the third-party test data and the artifact
# folder through the two compile definitions below.
function(parvello_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    PARVELLO_TESTDATA_DIR="${PARVELLO_TESTDATA_DIR}"
    PARVELLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PARVELLO_ARTIFACTS_DIR="${PARVELLO_ARTIFACTS_DIR}"
    PARVELLO_TEST_PEERS_DIR="${PROJECT_SOURCE_DIR}/tests/peers")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(parvello_threads_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# parvello_e2e_test(NAME SCRIPT file [TIMEOUT s]) registers a tests/e2e suite
# that drives the real browser on a virtual display of its own.
function(parvello_e2e_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SCRIPT;TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  add_test(NAME ${name}
    COMMAND ${PARVELLO_NODE} --experimental-websocket --test-reporter=tap --test
            ${PROJECT_SOURCE_DIR}/tests/e2e/${ARG_SCRIPT})
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT ${ARG_TIMEOUT} PROCESSORS 2
    ENVIRONMENT "PARVELLO_EXE=${PROJECT_BINARY_DIR}/src/parvello;PARVELLO_ARTIFACTS_DIR=${PARVELLO_ARTIFACTS_DIR}")
endfunction()

# parvello_benchmark(NAME SOURCES ... [LIBS ...]) defines a Google Benchmark
# executable; benchmarks are run by scripts/bench, never by the test suite.
function(parvello_benchmark name)
  if(NOT PARVELLO_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    PARVELLO_TESTDATA_DIR="${PARVELLO_TESTDATA_DIR}"
    PARVELLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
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
endfunction()
