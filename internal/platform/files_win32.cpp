// Files and folders on Windows through the UTF-16 ("W") functions. Modes
// have no meaning here and are ignored. Handles are opened non-inheritable,
// so programs started by RunAttached get none of them.
#include <algorithm>
#include <string>
#include <vector>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_win32.h"

namespace ploven::platform {
namespace {

// Sharing every mode lets other processes read, write or delete the file while this handle is
// open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Each ReadFile or WriteFile call is capped at 2^30 bytes, so larger buffers go through in several
// calls.
constexpr DWORD kMaxChunk = 1u << 30;  // ReadFile/WriteFile take a DWORD count

// Symbolic links and junctions count as links; other reparse points (cloud
// placeholders, app aliases) are ordinary files and folders.
bool IsLinkTag(DWORD attributes, DWORD tag) {
  // The tag is compared only when the reparse-point attribute is set, since otherwise it carries
  // nothing.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Builds an error without an OS code, for an item that exists but is not a folder.
Error NotADirectory(std::string_view op, std::string_view path) {
  return Error(std::string(op) + " " + std::string(path) + ": not a directory");
}

// Any failure to read attributes, including a missing path, counts as not a directory.
bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesW(sys::Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// As on POSIX, the size only sizes the reservation, and reading continues until zero bytes come
// back.
Result<std::string> ReadFile(const std::string& path) {
  HANDLE h = CreateFileW(sys::Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys::PathError("open", path, GetLastError());
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    data.reserve(static_cast<size_t>(size.QuadPart) + 1);
  }
  char buf[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD err = GetLastError();
      // End of file and a pipe whose writer has closed both end the data; only other errors fail
      // the read.
      if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) break;
      CloseHandle(h);
      return sys::PathError("read", path, err);
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  CloseHandle(h);
  return data;
}

// CREATE_ALWAYS truncates an existing file or creates a new one. WriteFile may write less than the
// chunk, so the loop advances by n and continues.
Status WriteFile(const std::string& path, std::string_view data, int /*mode*/) {
  HANDLE h = CreateFileW(sys::Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys::PathError("open", path, GetLastError());
  while (!data.empty()) {
    // Example: 3 GiB of data goes out in three calls of 2^30 bytes, or more if any call writes
    // less.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), kMaxChunk));
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), chunk, &n, nullptr)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return sys::PathError("write", path, err);
    }
    data.remove_prefix(n);
  }
  // Failure to close is reported as well, so a write the system rejects late still surfaces.
  if (!CloseHandle(h)) return sys::PathError("close", path, GetLastError());
  return Ok();
}

// mode is never used for creation; it is only passed down the recursion to match the POSIX
// signature.
Status MkdirAll(const std::string& path, int mode) {
  DWORD a = GetFileAttributesW(sys::Widen(path).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return Ok();
    return NotADirectory("mkdir", path);
  }
  // The parent is everything before the last element, separators trimmed;
  // a bare volume ("C:", "\\host\share") is never created.
  size_t i = path.size();
  while (i > 0 && path::windows::IsSeparator(path[i - 1])) --i;
  while (i > 0 && !path::windows::IsSeparator(path[i - 1])) --i;
  // i - 1 is the length of the parent. It recurses only when the parent reaches past the volume.
  // For "C:\a\b", i is 5 and the parent is "C:\a". For "C:\a", i - 1 is 2, equal to the volume
  // length, so "C:" is not created. A bare "C:a" gives i 0.
  if (i > 0 && i - 1 > path::windows::VolumeNameLen(path)) {
    Status parent = MkdirAll(path.substr(0, i - 1), mode);
    if (!parent.ok()) return parent;
  }
  if (!CreateDirectoryW(sys::Widen(path).c_str(), nullptr)) {
    DWORD err = GetLastError();
    // "a\." and races with another creator end here with the folder present.
    if (IsDirectory(path)) return Ok();
    return sys::PathError("mkdir", path, err);
  }
  return Ok();
}

// MOVEFILE_REPLACE_EXISTING overwrites an existing target, as rename does on POSIX.
Status Rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(sys::Widen(from).c_str(), sys::Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return sys::PathError("rename", from + " " + to, GetLastError());
  }
  return Ok();
}

// DeleteFileW handles files and RemoveDirectoryW handles empty folders. If both fail, the error is
// chosen below.
Status Remove(const std::string& path) {
  std::wstring wpath = sys::Widen(path);
  if (DeleteFileW(wpath.c_str())) return Ok();
  DWORD err = GetLastError();
  if (RemoveDirectoryW(wpath.c_str())) return Ok();
  DWORD dir_err = GetLastError();
  // Both failed: say what matters for what is actually there.
  if (dir_err != err) {
    // When the two errors differ, the attributes decide. A missing path takes the error of this
    // lookup, and a folder takes the RemoveDirectoryW error. For a read-only file, the read-only
    // bit is cleared and the delete retried, because DeleteFileW refuses read-only files.
    DWORD a = GetFileAttributesW(wpath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      err = GetLastError();
    } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      err = dir_err;
    } else if ((a & FILE_ATTRIBUTE_READONLY) != 0 &&
               SetFileAttributesW(wpath.c_str(),
                                  a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      if (DeleteFileW(wpath.c_str())) return Ok();
      err = GetLastError();
    }
  }
  return sys::PathError("remove", path, err);
}

// FILE_FLAG_BACKUP_SEMANTICS is needed for CreateFileW to open a folder. FILE_READ_ATTRIBUTES asks
// only for metadata access.
Result<FileInfo> Stat(const std::string& path) {
  // Opening the file follows links to their target.
  HANDLE h = CreateFileW(sys::Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys::PathError("stat", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION fi;
  if (!GetFileInformationByHandle(h, &fi)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return sys::PathError("stat", path, err);
  }
  CloseHandle(h);
  FileInfo info;
  info.is_dir = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Everything that is not a folder counts as regular here, and is_link stays false because the
  // target was opened.
  info.is_regular = !info.is_dir;
  // The size joins two 32-bit halves: a high part of 1 and a low part of 0 give 4294967296.
  info.size = (static_cast<int64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
  return info;
}

// Reads the attributes of the path itself. The reparse tag is not in that data, so FindFirstFileW
// fetches it through dwReserved0, and only for reparse points.
Result<FileInfo> Lstat(const std::string& path) {
  std::wstring wpath = sys::Widen(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wpath.c_str(), GetFileExInfoStandard, &data)) {
    return sys::PathError("lstat", path, GetLastError());
  }
  DWORD tag = 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(wpath.c_str(), &fd);
    // If the lookup fails, the tag stays 0 and the item is reported as an ordinary file or folder.
    if (find != INVALID_HANDLE_VALUE) {
      tag = fd.dwReserved0;
      FindClose(find);
    }
  }
  FileInfo info;
  info.is_link = IsLinkTag(data.dwFileAttributes, tag);
  // A link to a folder also carries the folder attribute but is reported only as a link, so
  // exactly one of the three flags is set.
  info.is_dir = !info.is_link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.is_regular = !info.is_link && !info.is_dir;
  info.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return info;
}

// The attributes are checked first, so a missing path or a file gives a clear error before any
// search starts.
Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  DWORD a = GetFileAttributesW(sys::Widen(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return sys::PathError("open", path, GetLastError());
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return NotADirectory("open", path);

  std::string pattern = path;
  // A separator is added unless the path already ends in one or in ':', then '*'. "C:\work"
  // becomes "C:\work\*", "C:" becomes "C:*", and "" becomes "*".
  if (!pattern.empty() && !path::windows::IsSeparator(pattern.back()) && pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += '*';
  WIN32_FIND_DATAW fd;
  // FindExInfoBasic skips short 8.3 names, and FIND_FIRST_EX_LARGE_FETCH asks for larger batches
  // per call.
  HANDLE find = FindFirstFileExW(sys::Widen(pattern).c_str(), FindExInfoBasic, &fd,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return entries;  // an empty drive root
    return sys::PathError("open", path, err);
  }
  // The first entry already sits in fd from FindFirstFileExW, so each pass handles fd and then
  // advances.
  for (;;) {
    std::string name = sys::Narrow(fd.cFileName);
    if (name != "." && name != "..") {
      DirEntry entry;
      entry.name = std::move(name);
      // For entries with the reparse-point attribute, dwReserved0 holds the reparse tag.
      entry.is_link = IsLinkTag(fd.dwFileAttributes, fd.dwReserved0);
      entry.is_dir = !entry.is_link && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entries.push_back(std::move(entry));
    }
    // ERROR_NO_MORE_FILES is the normal end; any other error fails the whole listing.
    if (!FindNextFileW(find, &fd)) {
      DWORD err = GetLastError();
      FindClose(find);
      if (err != ERROR_NO_MORE_FILES) return sys::PathError("readdir", path, err);
      break;
    }
  }
  // Sorting by name bytes matches the POSIX order for the same names.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
  return entries;
}

Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  HANDLE h = CreateFileW(sys::Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys::PathError("open", path, GetLastError());
  // The HANDLE is stored as an integer. The value -1 marks an object that owns nothing, and
  // CreateFileW never returns it on success.
  return ReadOnlyFile(reinterpret_cast<intptr_t>(h), path);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    // Any handle this object already holds is closed before it takes over other's.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Issues one ReadFile call capped at kMaxChunk, so it may return fewer than n bytes. End of file
// and a closed pipe return 0, as on POSIX.
Result<size_t> ReadOnlyFile::Read(char* buf, size_t n) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, kMaxChunk));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buf, want, &got, nullptr)) {
    DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return size_t{0};
    return sys::PathError("read", path_, err);
  }
  return static_cast<size_t>(got);
}

}  // namespace ploven::platform
