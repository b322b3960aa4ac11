// The console on POSIX systems: standard streams already carry bytes
// unchanged; echo is switched off through termios.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_posix.h"

namespace ploven::platform {
namespace {

// Puts the saved terminal settings back however the read ends.
class RestoreTerminal {
 public:
  RestoreTerminal(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  ~RestoreTerminal() { tcsetattr(fd_, TCSANOW, &saved_); }
  RestoreTerminal(const RestoreTerminal&) = delete;
  RestoreTerminal& operator=(const RestoreTerminal&) = delete;

 private:
  int fd_;
  termios saved_;
};

}  // namespace

void InitConsole() {}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

Result<std::string> ReadLineNoEcho() {
  constexpr int kFd = 0;
  termios saved;
  if (tcgetattr(kFd, &saved) != 0) return Error(sys::ErrnoText(errno));
  termios quiet = saved;
  // Line editing and Ctrl-C keep working; only the echo goes.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (tcsetattr(kFd, TCSANOW, &quiet) != 0) return Error(sys::ErrnoText(errno));
  RestoreTerminal restore(kFd, saved);

  // One byte at a time, so nothing after the line end is taken from input
  // that later reads of standard input expect to see.
  std::string line;
  for (;;) {
    char c;
    ssize_t n = read(kFd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error(sys::ErrnoText(errno));
    if (n == 0) {
      if (line.empty()) return Error("EOF");
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace ploven::platform
