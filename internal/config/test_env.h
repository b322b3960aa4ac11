// Test fixture: a temporary HOME and configuration directory, with the
// variables this package reads restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/process.h"

namespace ploven::config {

// Sets or removes an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class ConfigDirTest : public ::testing::Test {
 protected:
  ploven::testing::TempDir tmp_;
  ScopedEnv home_{"HOME", tmp_.Sub("home")};
  ScopedEnv dir_{"PLOVEN_CONFIG_DIR", tmp_.Sub("home/cfg/nested")};
  ScopedEnv passphrase_{"PLOVEN_PASSPHRASE", std::nullopt};

  std::string CfgDir() const { return tmp_.Sub("home/cfg/nested"); }
};

}  // namespace ploven::config
