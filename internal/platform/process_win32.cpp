// Starting a program with this process's console on Windows. The program is
// looked up on %PATH% with the extensions of %PATHEXT%; batch files (npm
// installs agent CLIs as name.cmd) run through cmd.exe with their arguments
// escaped for it, since cmd.exe parses its command line differently from
// every other program.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/platform/sys_error_win32.h"

namespace ploven::platform {
namespace {

namespace wpath = path::windows;

Error ExecError(const std::string& program, const std::string& reason) {
  return Error("exec: \"" + program + "\": " + reason);
}

constexpr char kNotFound[] = "executable file not found in %PATH%";
constexpr char kRelativeRefused[] = "cannot run executable found relative to current directory";

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::vector<std::string> PathExtensions() {
  std::string list = Lower(GetenvOr("PATHEXT"));
  if (list.empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> exts;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(';', start);
    std::string e = list.substr(start, end == std::string::npos ? end : end - start);
    if (!e.empty()) exts.push_back(e[0] == '.' ? e : "." + e);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return exts;
}

bool HasExtension(const std::string& file) {
  size_t dot = file.rfind('.');
  size_t sep = file.find_last_of(":\\/");
  return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

bool IsFile(const std::string& p) {
  DWORD a = GetFileAttributesW(sys::Widen(p).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// `file` itself when it has an extension and exists, else the first of
// file + extension that exists; "" when none does.
std::string FindExecutable(const std::string& file, const std::vector<std::string>& exts) {
  if (HasExtension(file) && IsFile(file)) return file;
  for (const std::string& e : exts) {
    if (IsFile(file + e)) return file + e;
  }
  return "";
}

bool SameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& p, BY_HANDLE_FILE_INFORMATION* fi) {
    HANDLE h = CreateFileW(sys::Widen(p).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, fi) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION fa, fb;
  return identify(a, &fa) && identify(b, &fb) &&
         fa.dwVolumeSerialNumber == fb.dwVolumeSerialNumber &&
         fa.nFileIndexHigh == fb.nFileIndexHigh && fa.nFileIndexLow == fb.nFileIndexLow;
}

// Windows itself would run a program from the current folder before
// searching %PATH%. A program that merely sits in the folder it would start
// in is never run: a checked-out repository must not be able to plant one.
// It is refused unless it is the very file found on the search path.
// NoDefaultCurrentDirectoryInExePath turns that folder's search off, as it
// does for the system's own lookups.
Result<std::string> LookPath(const std::string& program, const std::string& start_dir) {
  const std::vector<std::string> exts = PathExtensions();
  if (program.find_first_of(":\\/") != std::string::npos) {
    std::string f = FindExecutable(program, exts);
    if (!f.empty()) return f;
    return ExecError(program, HasExtension(program) ? "file does not exist" : kNotFound);
  }
  std::string planted;
  if (!Getenv("NoDefaultCurrentDirectoryInExePath")) {
    planted = FindExecutable(wpath::Join({start_dir, program}), exts);
  }
  std::string search = GetenvOr("PATH");
  size_t start = 0;
  while (start <= search.size()) {
    size_t end = search.find(';', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    start = end + 1;
    // Entries may be quoted to protect a ';' inside them.
    dir.erase(std::remove(dir.begin(), dir.end(), '"'), dir.end());
    if (dir.empty()) continue;
    std::string f = FindExecutable(wpath::Join({dir, program}), exts);
    if (f.empty()) continue;
    if (!planted.empty() && !SameFile(planted, f)) return ExecError(program, kRelativeRefused);
    if (!wpath::IsAbs(f)) return ExecError(program, kRelativeRefused);
    return f;
  }
  if (!planted.empty()) return ExecError(program, kRelativeRefused);
  return ExecError(program, kNotFound);
}

// One argument as the C runtime's command-line parser reads it back.
void AppendArg(std::string& out, const std::string& arg) {
  if (arg.empty()) {
    out += "\"\"";
    return;
  }
  if (arg.find_first_of(" \t\"\\") == std::string::npos) {
    out += arg;
    return;
  }
  const bool quote = arg.find_first_of(" \t") != std::string::npos;
  if (quote) out += '"';
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      // Backslashes before a quotation mark are doubled, and it gets one.
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(slashes, '\\');
    out += '"';
  }
}

// One argument for a batch file run by cmd.exe. Quoting keeps cmd.exe's
// special characters literal; "%" cannot be escaped, so "%%cd:~,%" (an
// empty substring of a variable that always exists) is put before it to
// stop %NAME% from expanding. Line ends would end the command and are
// refused.
bool AppendBatchArg(std::string& out, const std::string& arg) {
  if (arg.find_first_of("\r\n") != std::string::npos) return false;
  const bool quote =
      arg.empty() || arg.find_first_of(" \t&()[]{}^=;!'+,`~%|<>\"") != std::string::npos;
  if (quote) out += '"';
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') {
        out.append(slashes, '\\');
        out += '"';  // doubled
      } else if (c == '%') {
        out += "%%cd:~,";
      }
      slashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(slashes, '\\');
    out += '"';
  }
  return true;
}

std::string SystemCmd() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "C:\\Windows\\System32\\cmd.exe";
  return sys::Narrow(std::wstring_view(dir, n)) + "\\cmd.exe";
}

bool IsBatch(const std::string& exe) {
  std::string lower = Lower(exe);
  return lower.ends_with(".cmd") || lower.ends_with(".bat");
}

void MakeInheritable(HANDLE h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

}  // namespace

Result<int> RunAttached(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir) {
  std::fflush(stdout);
  std::fflush(stderr);

  Result<std::string> found = LookPath(program, dir.empty() ? "." : dir);
  if (!found.ok()) return found.error();
  const std::string exe = *found;
  if (!dir.empty() && GetFileAttributesW(sys::Widen(dir).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return sys::PathError("chdir", dir, GetLastError());
  }

  std::string application = exe;
  std::string command_line;
  if (IsBatch(exe)) {
    if (exe.find('"') != std::string::npos)
      return sys::PathError("fork/exec", exe, ERROR_INVALID_NAME);
    application = SystemCmd();
    command_line = "cmd.exe /e:ON /v:OFF /d /c \"\"" + exe + "\"";
    for (const std::string& arg : args) {
      command_line += ' ';
      if (!AppendBatchArg(command_line, arg)) {
        return sys::PathError("fork/exec", exe, ERROR_INVALID_PARAMETER);
      }
    }
    command_line += '"';
  } else {
    AppendArg(command_line, program);
    for (const std::string& arg : args) {
      command_line += ' ';
      AppendArg(command_line, arg);
    }
  }

  std::wstring wapp = sys::Widen(application);
  std::wstring wcmd = sys::Widen(command_line);  // CreateProcessW may write to it
  std::wstring wdir = sys::Widen(dir);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Only handles marked inheritable are passed on: the standard ones, which
  // the child needs, and none of ours, which are opened non-inheritable.
  MakeInheritable(si.hStdInput);
  MakeInheritable(si.hStdOutput);
  MakeInheritable(si.hStdError);

  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(wapp.c_str(), wcmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      nullptr, dir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
    return sys::PathError("fork/exec", exe, GetLastError());
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  BOOL got = GetExitCodeProcess(pi.hProcess, &code);
  DWORD err = GetLastError();
  CloseHandle(pi.hProcess);
  if (!got) return Error("GetExitCodeProcess: " + sys::WinErrorText(err));
  return static_cast<int>(code);
}

}  // namespace ploven::platform
