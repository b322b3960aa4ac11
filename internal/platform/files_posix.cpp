// Files and folders on POSIX systems. Every descriptor is opened close-on-
// exec so programs started by RunAttached inherit none of them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "internal/platform/platform.h"
#include "internal/platform/sys_error_posix.h"

namespace ploven::platform {
namespace {

// Retries open while a signal interrupts it and adds O_CLOEXEC to every attempt. It returns the
// descriptor, or a negative value with errno left from the last attempt, which callers must read
// before any other call.
int OpenRetrying(const std::string& path, int flags, int mode = 0) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Only the type bits and the size are copied. After stat, which follows links, is_link stays
// false, so only Lstat can report a link.
FileInfo ToFileInfo(const struct stat& st) {
  FileInfo info;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.is_link = S_ISLNK(st.st_mode);
  info.size = st.st_size;
  return info;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  int fd = OpenRetrying(path, O_RDONLY);
  if (fd < 0) return sys::PathError("open", path, errno);
  std::string data;
  struct stat st;
  // The size is only a hint for reserving memory. If fstat fails or reports zero bytes, nothing is
  // reserved, and the loop below still reads until read returns 0.
  if (fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size) + 1);
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      int err = errno;
      close(fd);
      return sys::PathError("read", path, err);
    }
    // Only a zero return marks end of file; a short positive read just loops again.
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

// Creates or truncates path; mode applies only when the file is created. write may accept fewer
// bytes than asked, so the loop drops what was written and retries. For 100 bytes and a first
// write of 60, the second call sends the last 40.
Status WriteFile(const std::string& path, std::string_view data, int mode) {
  int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return sys::PathError("open", path, errno);
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return sys::PathError("write", path, err);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only here.
  if (close(fd) != 0 && errno != EINTR) return sys::PathError("close", path, errno);
  return Ok();
}

// stat follows links, so a link to a folder already counts as done. Anything else at path gives
// ENOTDIR. Otherwise ancestors are created first by recursion, then path itself, each with the
// same mode.
Status MkdirAll(const std::string& path, int mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return sys::PathError("mkdir", path, ENOTDIR);
  }
  // The parent is everything before the last element, separators trimmed.
  size_t i = path.size();
  while (i > 0 && path[i - 1] == '/') --i;
  while (i > 0 && path[i - 1] != '/') --i;
  // i stops just after the separator before the last element. For "/a/b/" it is 3, so the parent
  // is "/a". For "/a" it is 1 and for "a" it is 0, so neither the root nor a lone relative name
  // recurses.
  if (i > 1) {
    Status parent = MkdirAll(path.substr(0, i - 1), mode);
    if (!parent.ok()) return parent;
  }
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    // errno from mkdir is kept because lstat below may overwrite it.
    int err = errno;
    // "a/." and races with another creator end here with the folder present.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return sys::PathError("mkdir", path, err);
  }
  return Ok();
}

// rename replaces an existing target. The error names both paths, separated by a space.
Status Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    return sys::PathError("rename", from + " " + to, errno);
  }
  return Ok();
}

// unlink handles files and rmdir handles empty folders, so one call covers both; a non-empty
// folder fails.
Status Remove(const std::string& path) {
  if (unlink(path.c_str()) == 0) return Ok();
  int unlink_err = errno;
  if (rmdir(path.c_str()) == 0) return Ok();
  int rmdir_err = errno;
  // Systems disagree on what unlink says for a folder, but rmdir of a file
  // always says ENOTDIR: any other rmdir error is the one that matters.
  return sys::PathError("remove", path, rmdir_err != ENOTDIR ? rmdir_err : unlink_err);
}

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return sys::PathError("stat", path, errno);
  return ToFileInfo(st);
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return sys::PathError("lstat", path, errno);
  return ToFileInfo(st);
}

// O_DIRECTORY makes open fail for anything that is not a folder. Once fdopendir succeeds, it owns
// fd, and only closedir may close it.
Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  int fd = OpenRetrying(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return sys::PathError("open", path, errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    close(fd);
    return sys::PathError("open", path, err);
  }
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on error; only a nonzero errno set by the call
    // tells them apart.
    errno = 0;
    const dirent* d = readdir(dir);
    if (d == nullptr) {
      int err = errno;
      closedir(dir);
      if (err != 0) return sys::PathError("readdirent", path, err);
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = std::move(name);
    // d_type saves a stat per entry. When the file system reports DT_UNKNOWN, fstatat relative to
    // the open folder, without following links, supplies the type. Other kinds of entry get both
    // flags false.
    if (d->d_type != DT_UNKNOWN) {
      entry.is_dir = d->d_type == DT_DIR;
      entry.is_link = d->d_type == DT_LNK;
    } else {
      struct stat st;
      if (fstatat(dirfd(dir), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // removed since the listing was taken
      }
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.is_link = S_ISLNK(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  // readdir order depends on the file system; sorting by byte-wise name makes the result
  // repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// The descriptor moves into ReadOnlyFile, which closes it in its destructor or on move assignment.
Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  int fd = OpenRetrying(path, O_RDONLY);
  if (fd < 0) return sys::PathError("open", path, errno);
  return ReadOnlyFile(fd, path);
}

// Setting other's handle to -1 ensures only one object ever closes the descriptor.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// Issues a single read, retried only on EINTR. It may return fewer than n bytes, and 0 at end of
// file.
Result<size_t> ReadOnlyFile::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t got = read(static_cast<int>(handle_), buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return sys::PathError("read", path_, errno);
  }
}

}  // namespace ploven::platform
