// The Windows console: standard streams switched to binary so "\n" is not
// turned into "\r\n", UTF-8 code pages so the console shows our bytes, and
// echo switched off through the console mode for hidden input.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_win32.h"

namespace ploven::platform {
namespace {

// Puts the saved console mode back however the read ends.
class RestoreMode {
 public:
  RestoreMode(HANDLE h, DWORD saved) : h_(h), saved_(saved) {}
  ~RestoreMode() { SetConsoleMode(h_, saved_); }
  RestoreMode(const RestoreMode&) = delete;
  RestoreMode& operator=(const RestoreMode&) = delete;

 private:
  HANDLE h_;
  DWORD saved_;
};

HANDLE StdHandle(int fd) {
  switch (fd) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return INVALID_HANDLE_VALUE;
  }
}

}  // namespace

void InitConsole() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

bool IsTerminal(int fd) {
  DWORD mode;
  return GetConsoleMode(StdHandle(fd), &mode) != 0;
}

Result<std::string> ReadLineNoEcho() {
  HANDLE in = StdHandle(0);
  DWORD saved;
  if (!GetConsoleMode(in, &saved)) return Error(sys::WinErrorText(GetLastError()));
  // Line editing and Ctrl-C keep working; only the echo goes.
  DWORD quiet =
      (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(in, quiet)) return Error(sys::WinErrorText(GetLastError()));
  RestoreMode restore(in, saved);

  // A line longer than the buffer arrives over several reads. UTF-16 is
  // collected whole so a surrogate pair split between reads stays intact.
  std::wstring line;
  for (;;) {
    wchar_t buf[256];
    DWORD n = 0;
    if (!ReadConsoleW(in, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr)) {
      return Error(sys::WinErrorText(GetLastError()));
    }
    if (n == 0) {
      if (line.empty()) return Error("EOF");
      break;
    }
    line.append(buf, n);
    if (line.back() == L'\n') break;
  }
  if (!line.empty() && line.back() == L'\n') line.pop_back();
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return sys::Narrow(line);
}

}  // namespace ploven::platform
