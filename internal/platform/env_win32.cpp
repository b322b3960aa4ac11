// Process environment and identity on Windows. Text crosses the system
// boundary as UTF-16 and is UTF-8 everywhere else.
#include <string>
#include <vector>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_win32.h"

#include <shellapi.h>

namespace ploven::platform {
namespace {

// The final path of `p` with links resolved, or "" when it cannot be had.
std::wstring FinalPath(const std::wstring& p) {
  // Access 0 with full sharing opens the file without reading it or blocking others.
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well.
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small, the call returns the size it needs, terminator included, so it
  // is retried at that size. A second n of at least the size is treated as failure below.
  if (n >= out.size()) {
    out.resize(n);
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return L"";
  out.resize(n);
  // The answer comes in device form: \\?\C:\x or \\?\UNC\host\share\x.
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + out.substr(8);
  if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

}  // namespace

std::vector<std::string> Args(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) {  // fall back to what the C runtime gave us
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> args;
  // Starts at 1 to skip the program name, as the POSIX Args does.
  for (int i = 1; i < n; i++) args.push_back(sys::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::optional<std::string> Getenv(const std::string& name) {
  std::wstring wname = sys::Widen(name);
  std::vector<wchar_t> buf(256);
  for (;;) {
    // A variable set to empty also returns 0, so the last error is cleared first. Only
    // ERROR_ENVVAR_NOT_FOUND then means unset; any other zero yields an empty value.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success n excludes the terminator, so it is below the buffer size. Otherwise n is the
    // size needed, terminator included, and the buffer grows to it.
    if (n < buf.size()) return sys::Narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
}

std::string GetenvOr(const std::string& name) { return Getenv(name).value_or(""); }

std::string HomeDir() { return GetenvOr("USERPROFILE"); }

Result<std::string> Hostname() {
  wchar_t buf[256];
  DWORD n = static_cast<DWORD>(std::size(buf));
  // n goes in as the buffer's size in characters and comes back, on success, as the name's length
  // without the terminator.
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) {
    return Error("hostname: " + sys::WinErrorText(GetLastError()));
  }
  return sys::Narrow(std::wstring_view(buf, n));
}

Result<std::string> CurrentDir() {
  // With size 0 the call returns the length needed, terminator included. The second call returns
  // the length without it, so n of at least the size means the directory changed between calls.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return Error("getwd: " + sys::WinErrorText(GetLastError()));
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  if (n == 0 || n >= buf.size()) return Error("getwd: " + sys::WinErrorText(GetLastError()));
  buf.resize(n);
  return sys::Narrow(buf);
}

Status ChangeDir(const std::string& dir) {
  if (!SetCurrentDirectoryW(sys::Widen(dir).c_str())) {
    return sys::PathError("chdir", dir, GetLastError());
  }
  return Ok();
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A truncated name makes GetModuleFileNameW return the full buffer size, so the buffer doubles
    // until n is smaller.
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Error("GetModuleFileName: " + sys::WinErrorText(GetLastError()));
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // Links are resolved when possible; if FinalPath gives "", the module name is used as it is.
  std::wstring resolved = FinalPath(buf);
  return sys::Narrow(resolved.empty() ? buf : resolved);
}

}  // namespace ploven::platform
