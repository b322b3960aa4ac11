// Line-by-line reading of a transcript. Lines of any length are collected
// whole; memory stays bounded by the longest line, not by the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/utf8.h"
#include "internal/platform/platform.h"

namespace ploven::session {

// Readable bytes that follow every line a LineReader hands out, so a SIMD
// parser may read past the end of the line.
inline constexpr size_t kLinePadding = 64;

// A file open for reading through a buffer of at least 1 MiB, which grows
// when a single line does not fit.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 1 << 20;

  // The next line including its line feed, or the rest of the file when no
  // line feed follows; false at the end of the file or after a read error.
  // The view stays valid until the next call and is followed by at least
  // kLinePadding readable bytes.
  bool Next(std::string_view* line);

 private:
  friend Result<LineReader> lineReader(const std::string& path);
  explicit LineReader(platform::ReadOnlyFile file);
  // Reads more bytes behind the unread ones; false when nothing came.
  bool fill();

  platform::ReadOnlyFile file_;
  std::vector<char> buf_;  // capacity_ + kLinePadding bytes
  size_t capacity_ = kBufferSize;
  size_t begin_ = 0;    // first unread byte
  size_t end_ = 0;      // end of the bytes read
  size_t scanned_ = 0;  // bytes from begin_ known to hold no line feed
  bool done_ = false;   // end of file or a read error seen
};

// Opens `path` for reading; the error is the open error.
Result<LineReader> lineReader(const std::string& path);

// Calls `handle` with every line of `r`, white space (Unicode, carriage
// returns included) stripped from both ends; blank lines are passed over. A
// last line without a line feed is handled like any other; a read error ends
// the reading after the text read before it. The views passed keep the
// padding guarantee of LineReader::Next.
template <typename Handler>
void eachLine(LineReader& r, Handler&& handle) {
  std::string_view line;
  while (r.Next(&line)) {
    const std::string_view trimmed = utf8::TrimSpace(line);
    if (!trimmed.empty()) handle(trimmed);
  }
}

}  // namespace ploven::session
