// The built executable as a user runs it: what reaches standard output and
// standard error, and the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "usage.h"

extern char** environ;

namespace ploven {
namespace {

struct Ran {
  int status = -1;  // -1 unless the process exited normally
  std::string out;
  std::string err;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the ploven binary with standard output and error sent to temporary
// files, which avoids any pipe-buffer ordering between the two streams.
Ran runPloven(const std::vector<std::string>& args) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string outPath = dir + "/ploven_main_test_out_XXXXXX";
  std::string errPath = dir + "/ploven_main_test_err_XXXXXX";
  const int outFd = mkstemp(outPath.data());
  const int errFd = mkstemp(errPath.data());
  Ran ran;
  if (outFd < 0 || errFd < 0) {
    ADD_FAILURE() << "mkstemp failed";
    return ran;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);

  std::vector<std::string> argvStore = {PLOVEN_BIN};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, PLOVEN_BIN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  if (rc == 0) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) ran.status = WEXITSTATUS(wstatus);
  } else {
    ADD_FAILURE() << "posix_spawn " << PLOVEN_BIN << " failed: " << rc;
  }
  ran.out = readAll(outPath);
  ran.err = readAll(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return ran;
}

struct BinaryCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST(MainTest, ExitStatusAndStreams) {
  const std::string usage(kUsageText);
  const BinaryCase cases[] = {
      {{}, 1, usage, ""},
      {{"help"}, 0, usage, ""},
      {{"version", "--bogus", "x"}, 0, "ploven 0.2.0\n", ""},
      {{"HELP"}, 1, usage, "unknown command \"HELP\"\n\n"},
      {{"-help"}, 1, usage, "unknown command \"-help\"\n\n"},
      {{"Init"}, 1, usage, "unknown command \"Init\"\n\n"},
      // Both words reach the same command, so they end the same way. These
      // expectations follow the command placeholders while they last.
      {{"update"}, 1, "", "error: not built yet\n"},
      {{"upgrade"}, 1, "", "error: not built yet\n"},
      {{"push", "--force"}, 1, "", "error: not built yet\n"},
  };
  for (const BinaryCase& c : cases) {
    const Ran ran = runPloven(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(ran.status, c.status) << label;
    EXPECT_EQ(ran.out, c.out) << label;
    EXPECT_EQ(ran.err, c.err) << label;
  }
}

}  // namespace
}  // namespace ploven
