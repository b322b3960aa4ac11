/*
 * Checks how Dir, the file paths and expand follow HOME and PLOVEN_CONFIG_DIR, including an empty
 * or unset variable, a missing home, and paths that must be left unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/config/config.h"
#include "internal/config/test_env.h"

namespace ploven::config {
namespace {

TEST(DirTest, FollowsTheEnvironment) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv dir("PLOVEN_CONFIG_DIR", std::nullopt);
  struct Case {
    std::optional<std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "/home/u/.ploven"},
      {"", "/home/u/.ploven"},
      {"~/x", "/home/u/x"},
      {"~/x/../y//", "/home/u/y"},
      // Used as they are, not cleaned: only "~/" is expanded.
      {"~", "~"},
      {"~user/x", "~user/x"},
      {"~\\x", "~\\x"},
      {"rel//dir/", "rel//dir/"},
      {"/abs/dir", "/abs/dir"},
  };
  for (const Case& c : cases) {
    dir.Set(c.env);
    EXPECT_EQ(Dir(), c.want) << c.env.value_or("(unset)");
  }
}

// Dir gives "rel//dir/" verbatim, but the joined file paths are cleaned.
TEST(DirTest, FilePathsAreJoinedAndCleaned) {
  ScopedEnv dir("PLOVEN_CONFIG_DIR", "rel//dir/");
  EXPECT_EQ(Path(), "rel/dir/config.json");
  EXPECT_EQ(KeyPath(), "rel/dir/key");
  EXPECT_EQ(StatePath(), "rel/dir/state.json");
}

// Without HOME the paths come out relative to the current directory, and "~/" alone expands to the
// empty string.
TEST(DirTest, WithoutHome) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv dir("PLOVEN_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(Dir(), ".ploven");
  EXPECT_EQ(Path(), ".ploven/config.json");
  EXPECT_EQ(expand("~/x/"), "x");
  EXPECT_EQ(expand("~/"), "");
}

TEST(DirTest, Expand) {
  // The trailing slash on HOME and any "." or ".." after "~/" are cleaned away, so "~/../x" climbs
  // out of the home directory.
  ScopedEnv home("HOME", "/home/u/");
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"~", "~"},
      {"~/", "/home/u"},
      {"~/a", "/home/u/a"},
      {"~//a/./b/", "/home/u/a/b"},
      {"~/../x", "/home/x"},
      {"a/~/b", "a/~/b"},
      {"~x", "~x"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.want) << c.in;
}

TEST(DirTest, DefaultDeviceIsNeverEmpty) { EXPECT_FALSE(DefaultDevice().empty()); }

}  // namespace
}  // namespace ploven::config
