// Everything this program needs from the operating system, behind one
// header. Each function has a POSIX and a Windows side (*_posix.cpp,
// *_win32.cpp), chosen by CMake. Error messages follow one form:
// "<op> <path>: <reason>" with the reason in lower case, for example
// "open /x/config.json: no such file or directory"; a missing file has
// Error::Kind::kNotExist.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/path.h"

namespace ploven::platform {

// ---- Process environment ---------------------------------------------

// The command-line arguments after the program name, as UTF-8. Windows hands
// main() its arguments in the ANSI code page, so there they are read again
// from the wide command line.
std::vector<std::string> Args(int argc, char** argv);

// The variable's value, or nullopt when it is not set.
std::optional<std::string> Getenv(const std::string& name);
// The variable's value, or "" when it is unset.
std::string GetenvOr(const std::string& name);
// The user's home directory (Windows: the user profile); "" when unknown.
std::string HomeDir();
Result<std::string> Hostname();
Result<std::string> CurrentDir();
Status ChangeDir(const std::string& dir);
// Absolute path of the running executable, links resolved where the
// system allows.
Result<std::string> ExecutablePath();

// ---- Files ------------------------------------------------------------

// Whole-file read.
Result<std::string> ReadFile(const std::string& path);
// Creates or truncates the file and writes `data` in one write. `mode` (0600,
// 0644, 0755) applies when the file is created; ignored where the platform
// has no such bits.
Status WriteFile(const std::string& path, std::string_view data, int mode);
// Creates the directory and any missing parents with `mode` (0700, 0755).
// An existing directory is success.
Status MkdirAll(const std::string& path, int mode);
Status Rename(const std::string& from, const std::string& to);
// Removes a file or an empty directory.
Status Remove(const std::string& path);

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
  bool is_link = false;  // only from Lstat
  int64_t size = 0;
};
// Follows links.
Result<FileInfo> Stat(const std::string& path);
// Does not follow a final link.
Result<FileInfo> Lstat(const std::string& path);

struct DirEntry {
  std::string name;
  bool is_dir = false;   // a real folder, not a link to one
  bool is_link = false;  // a symbolic link or junction
};
// The folder's entries without "." and "..", sorted by name in byte order.
Result<std::vector<DirEntry>> ReadDir(const std::string& path);

// Walks the tree below `root` depth first in byte order of names, calling
// `visit` with each entry's full path (root joined with the names) and the
// entry. Links are reported but never followed. Folders that cannot be read
// are passed over silently.
void Walk(const std::string& root,
          const std::function<void(const std::string& path, const DirEntry& entry)>& visit);

// A file open for sequential reading.
class ReadOnlyFile {
 public:
  static Result<ReadOnlyFile> Open(const std::string& path);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Reads up to `n` bytes; 0 at end of file.
  Result<size_t> Read(char* buf, size_t n);

 private:
  ReadOnlyFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;
  std::string path_;  // for error messages
};

// ---- Console ----------------------------------------------------------

// Called once at start: standard streams carry bytes unchanged (no "\n" to
// "\r\n" translation) and the console shows UTF-8. Nothing to do on POSIX.
void InitConsole();

// Reads one line from standard input with echo switched off. Fails when
// standard input is not a console. The line has no line end.
Result<std::string> ReadLineNoEcho();
// True when the stream (0, 1, 2) is a console.
bool IsTerminal(int fd);

// ---- Processes ----------------------------------------------------------

// Starts `program` (found on the search path) with `args` in `dir` ("" for
// the current directory), with this process's console and environment, and
// waits. Returns its exit status; death by a signal is an error such as
// "signal: killed". Standard output and error are flushed first. A missing
// program fails with `exec: "<program>": executable file not found in $PATH`
// (%PATH% on Windows). An executable of that name in the folder it would
// start in is never run: unless it is the very file found on the search
// path, the start fails with `exec: "<program>": cannot run executable found
// relative to current directory`.
Result<int> RunAttached(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir);

}  // namespace ploven::platform
