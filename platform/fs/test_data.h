#pragma once
// The third-party test data in tests/data, read in place by tests and
// benchmarks.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/test_paths.h"

namespace parvello::fs::testing {

// Where a file of the test data is: "adblock/easylist-20260714.txt".
inline std::string test_data_path(std::string_view relative) {
  return std::string(PARVELLO_TESTDATA_DIR) + "/" + std::string(relative);
}

// The whole file, or an empty text when it cannot be read.
inline std::string read_test_data(std::string_view relative) {
  std::ifstream in(test_data_path(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace parvello::fs::testing
