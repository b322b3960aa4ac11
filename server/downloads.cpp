/*
 * Reads a named file from a downloads folder whole into a shared string. It first refuses names
 * that are empty, start with a dot, or hold slashes, backslashes or control bytes. O_NOFOLLOW
 * makes a symbolic link as the name fail, and only regular files are read.
 */
#include "server/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploven::server {

bool PlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<std::shared_ptr<const std::string>> ReadDownload(const std::string& dir,
                                                               std::string_view name) {
  if (dir.empty() || !PlainFileName(name)) return std::nullopt;
  std::string path = dir + "/" + std::string(name);
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  auto data = std::make_shared<std::string>();
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    data->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data->size()) {
      ssize_t n = read(fd, data->data() + got, data->size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A read error or an early end keeps the bytes read so far instead of failing.
    data->resize(got);
  }
  close(fd);
  if (!ok) return std::nullopt;
  return std::shared_ptr<const std::string>(std::move(data));
}

}  // namespace ploven::server
