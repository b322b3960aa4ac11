// Test fixture: a temporary HOME and configuration directory, with the
// variables this package reads restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/env.h"
#include "testing/process.h"

namespace ploven::config {

using ploven::testing::ScopedEnv;

class ConfigDirTest : public ::testing::Test {
 protected:
  ploven::testing::TempDir tmp_;
  ScopedEnv home_{"HOME", tmp_.Sub("home")};
  ScopedEnv dir_{"PLOVEN_CONFIG_DIR", tmp_.Sub("home/cfg/nested")};
  ScopedEnv passphrase_{"PLOVEN_PASSPHRASE", std::nullopt};

  std::string CfgDir() const { return tmp_.Sub("home/cfg/nested"); }
};

}  // namespace ploven::config
