/*
 * Checks Run and TempDir against real processes started through sh -c. The tests cover captured
 * streams and the exit code, a run with megabytes moving on all three pipes at once, and
 * environment overrides together with the working directory and /dev/null input. They also cover
 * the time-out, a failed exec, and removal of a tree whose directories were locked with chmod.
 */
#include "testing/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ploven::testing {
namespace {

RunResult Sh(const std::string& script, const RunOptions& opts = {}) {
  return Run("sh", {"-c", script}, opts);
}

TEST(RunTest, CapturesBothStreamsAndTheExitCode) {
  RunResult r = Sh("printf out; printf err >&2; exit 3");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(RunTest, LargeOutputOnBothStreamsAndLargeInputDoNotDeadlock) {
  RunOptions opts;
  // 3 << 20 is 3 MiB, far more than a pipe buffer holds, so input and both outputs must be served
  // together.
  opts.stdin_data = std::string(3 << 20, 'i');
  // cat echoes the input while the other stream gets 2 MiB too; with
  // blocking reads of one pipe at a time this would hang.
  RunResult r = Sh("head -c 2097152 /dev/zero | tr '\\0' e >&2 & cat; wait", opts);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opts.stdin_data);
  EXPECT_EQ(r.err, std::string(2 << 20, 'e'));
}

TEST(RunTest, EnvironmentOverridesWorkingDirectoryAndNullInput) {
  TempDir dir;
  // These are set in the test process itself, so they reach the child through its copy of environ.
  setenv("PLOVEN_RUN_TEST_KEEP", "kept", 1);
  setenv("PLOVEN_RUN_TEST_DROP", "dropped", 1);
  RunOptions opts;
  opts.env["PLOVEN_RUN_TEST_SET"] = "set";
  opts.env["PLOVEN_RUN_TEST_DROP"] = std::nullopt;
  opts.cwd = dir.path();
  opts.stdin_null = true;
  // ${VAR-unset} prints "unset" only when the variable is absent, which tells removal apart from
  // an empty value; cat ends at once on /dev/null.
  RunResult r =
      Sh("echo \"$PLOVEN_RUN_TEST_KEEP/$PLOVEN_RUN_TEST_SET/${PLOVEN_RUN_TEST_DROP-unset}\"; pwd; "
         "cat",
         opts);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "kept/set/unset\n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunTest, TimeOutKillsAndMissingProgramsFail) {
  RunOptions opts;
  opts.timeout_seconds = 1;
  RunResult slow = Sh("printf started; sleep 30", opts);
  // The killed shell yields -1, yet the output it wrote before the kill is still returned.
  EXPECT_EQ(slow.exit_code, -1);
  EXPECT_EQ(slow.out, "started");
  RunResult missing = ploven::testing::Run("/nonexistent/program", {});
  // Both the 127 and the message come from the child's exec failure path.
  EXPECT_EQ(missing.exit_code, 127);
  EXPECT_EQ(missing.err, "testing::Run: exec failed\n");
}

TEST(TempDirTest, RemovesEverythingEvenWithoutPermissions) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    EXPECT_EQ(dir.Sub("a/b"), path + "/a/b");
    std::filesystem::create_directories(dir.Sub("locked/inner"));
    std::ofstream(dir.Sub("locked/inner/file")) << "x";
    // The inner directory is locked first, because after chmod 0 on "locked" it could no longer be
    // reached.
    chmod(dir.Sub("locked/inner").c_str(), 0);
    chmod(dir.Sub("locked").c_str(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace ploven::testing
