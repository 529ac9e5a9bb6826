#pragma once
// Where a test finds the checkout, its third-party data, its artifact folder
// and the headless tool it drives. The folders are compiled into one small
// generated file in the build tree (test_paths.cpp), not into every test, so
// the compiler cache serves a test compiled in a clone in another folder.

namespace parvello::test_paths {

const char* source_dir();
const char* test_data_dir();
const char* artifacts_dir();
const char* peers_dir();
const char* headless_exe();

}  // namespace parvello::test_paths

#define PARVELLO_SOURCE_DIR (::parvello::test_paths::source_dir())
#define PARVELLO_TESTDATA_DIR (::parvello::test_paths::test_data_dir())
#define PARVELLO_ARTIFACTS_DIR (::parvello::test_paths::artifacts_dir())
#define PARVELLO_TEST_PEERS_DIR (::parvello::test_paths::peers_dir())
#define PARVELLO_HEADLESS_EXE (::parvello::test_paths::headless_exe())
