// Process environment and identity on POSIX systems.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_posix.h"

namespace ploven::platform {

// Skips argv[0]. An argc of 0 or 1 gives an empty list.
std::vector<std::string> Args(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

// nullopt tells an unset variable apart from one set to empty; GetenvOr folds the two together.
std::optional<std::string> Getenv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string GetenvOr(const std::string& name) { return Getenv(name).value_or(""); }

std::string HomeDir() { return GetenvOr("HOME"); }

Result<std::string> Hostname() {
  char buf[256] = {};
  // The buffer is zeroed and its last byte is held back, so the name stays terminated even if
  // gethostname truncates without a terminator.
  if (gethostname(buf, sizeof buf - 1) != 0) return Error("hostname: " + sys::ErrnoText(errno));
  return std::string(buf);
}

// $PWD when it names the current directory, so a folder reached through a
// link keeps the name the user typed; otherwise the system's answer.
Result<std::string> CurrentDir() {
  struct stat dot;
  if (stat(".", &dot) != 0) return sys::PathError("stat", ".", errno);
  std::string pwd = GetenvOr("PWD");
  struct stat named;
  if (!pwd.empty() && pwd[0] == '/' && stat(pwd.c_str(), &named) == 0 &&
      named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
    return pwd;
  }
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    // Only ERANGE, meaning the buffer was too small, leads to doubling and a retry; any other
    // failure ends the call.
    if (errno != ERANGE) return Error("getwd: " + sys::ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
}

Status ChangeDir(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) return sys::PathError("chdir", dir, errno);
  return Ok();
}

Result<std::string> ExecutablePath() {
  static constexpr char kSelf[] = "/proc/self/exe";
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = readlink(kSelf, buf.data(), buf.size());
    if (n < 0) return sys::PathError("readlink", kSelf, errno);
    // readlink does not terminate the string and fills the whole buffer when the target is cut
    // off. So only n below the size proves the path complete; otherwise the buffer doubles.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      // A replaced executable still runs from its old, now unnamed, file.
      static constexpr std::string_view kDeleted = " (deleted)";
      // Strictly longer, so a path made only of " (deleted)" is not emptied.
      if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
      }
      return path;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace ploven::platform
