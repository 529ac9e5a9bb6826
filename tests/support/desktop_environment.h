// Tests that start the application in process: the desktop registration,
// the configuration and the instance folder go to a folder of the test's
// own, never the user's.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/fs/test_dir.h"

namespace parvello::testing {

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<fs::testing::TestDir>();
    ::setenv("XDG_DATA_HOME", (dir_->path() / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_->path() / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_->path() / "runtime").c_str(), 1);
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<fs::testing::TestDir> dir_;
};

}  // namespace parvello::testing
