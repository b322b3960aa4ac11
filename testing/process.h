// Running programs from tests: the built ploven as a user would run it, and
// a relay server in the background. POSIX only; the tests run on Linux.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ploven::testing {

struct RunOptions {
  // Variables set (or, with nullopt, removed) on top of this process's
  // environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_data;     // fed to standard input, then closed
  bool stdin_null = false;    // standard input from /dev/null instead
  std::string cwd;            // "" keeps the current directory
  int timeout_seconds = 120;  // killed after this; exit_code is then -1
};

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal or the time-out
  std::string out;
  std::string err;
};

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& opts = {});

// Paths of the binaries under test.
std::string PlovenBin();
std::string RelayBin();

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with `rel`.
  std::string Sub(const std::string& rel) const;

 private:
  std::string path_;
};

}  // namespace ploven::testing
