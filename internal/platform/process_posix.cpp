// Starting a program with this process's terminal on POSIX systems. The
// program is looked up on $PATH before anything is forked, so a missing
// program is an ordinary error; failures after the fork (chdir, exec) come
// back through a close-on-exec pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/platform/sys_error_posix.h"

namespace ploven::platform {
namespace {

Error ExecError(const std::string& program, const std::string& reason) {
  return Error("exec: \"" + program + "\": " + reason);
}

// "" when `file` is an executable regular file, else why not.
std::string CheckExecutable(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return sys::ErrnoText(errno);
  if (S_ISDIR(st.st_mode)) return sys::ErrnoText(EISDIR);
  if (faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0) return "";
  int err = errno;
  if (err != ENOSYS && err != EPERM) return sys::ErrnoText(err);
  if ((st.st_mode & 0111) != 0) return "";
  return sys::ErrnoText(EACCES);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

constexpr char kRelativeRefused[] = "cannot run executable found relative to current directory";

// The first executable named `program` in the folders of $PATH (an empty
// entry means the current folder). A program that merely sits in the folder
// it would start in is never run, whatever $PATH says: a checked-out
// repository must not be able to plant one. So a match reached through a
// relative entry is refused, and so is an executable of that name in
// `start_dir` that is not the very file found on the search path.
Result<std::string> LookPath(const std::string& program, const std::string& start_dir) {
  std::string planted = path::Join({start_dir, program});
  if (!CheckExecutable(planted).empty()) planted.clear();

  std::string search = GetenvOr("PATH");
  if (!search.empty()) {
    size_t start = 0;
    for (;;) {
      size_t end = search.find(':', start);
      std::string dir = search.substr(start, end == std::string::npos ? end : end - start);
      if (dir.empty()) dir = ".";
      std::string candidate = path::Join({dir, program});
      if (CheckExecutable(candidate).empty()) {
        if (!path::IsAbs(candidate)) return ExecError(program, kRelativeRefused);
        if (!planted.empty() && !SameFile(planted, candidate)) {
          return ExecError(program, kRelativeRefused);
        }
        return candidate;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (!planted.empty()) return ExecError(program, kRelativeRefused);
  return ExecError(program, "executable file not found in $PATH");
}

// What the child reports when it cannot get as far as the new program.
struct ChildFailure {
  int stage;  // kStageChdir or kStageExec
  int err;
};
constexpr int kStageChdir = 1;
constexpr int kStageExec = 2;

std::string SignalText(int sig) {
  const char* name = strsignal(sig);
  std::string text = name != nullptr ? name : "signal " + std::to_string(sig);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

Result<int> RunAttached(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir) {
  std::fflush(stdout);
  std::fflush(stderr);

  std::string exe = program;
  if (program.find('/') == std::string::npos) {
    Result<std::string> found = LookPath(program, dir.empty() ? "." : dir);
    if (!found.ok()) return found.error();
    exe = *found;
  }
  if (!dir.empty()) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return sys::PathError("chdir", dir, errno);
  }

  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Error("pipe: " + sys::ErrnoText(errno));
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return sys::PathError("fork/exec", exe, err);
  }
  if (pid == 0) {
    ChildFailure failure{kStageExec, 0};
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      failure = {kStageChdir, errno};
    } else {
      execv(exe.c_str(), argv.data());
      failure.err = errno;
    }
    ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  ChildFailure failure{};
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error("wait: " + sys::ErrnoText(errno));
  }
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (failure.stage == kStageChdir) return sys::PathError("chdir", dir, failure.err);
    return sys::PathError("fork/exec", exe, failure.err);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalText(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Error(text);
  }
  return Error("wait: unexpected status " + std::to_string(status));
}

}  // namespace ploven::platform
