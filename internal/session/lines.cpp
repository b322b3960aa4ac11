/*
 * LineReader hands out a file's lines one at a time from a single buffer. Next searches for '\n'
 * and calls fill when none is found. fill moves the unfinished line to the front and may grow the
 * buffer. Each view therefore lasts only until the next call, includes its '\n', and is followed
 * by kLinePadding bytes of buffer.
 */
#include "internal/session/lines.h"

#include <cstring>
#include <utility>

namespace ploven::session {

Result<LineReader> lineReader(const std::string& path) {
  Result<platform::ReadOnlyFile> f = platform::ReadOnlyFile::Open(path);
  if (!f.ok()) return f.error();
  return LineReader(std::move(f).value());
}

LineReader::LineReader(platform::ReadOnlyFile file)
    : file_(std::move(file)), buf_(kBufferSize + kLinePadding) {}

bool LineReader::fill() {
  if (done_) return false;
  if (begin_ > 0) {
    // Keep the unfinished line at the front so it can keep growing.
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // When one unfinished line fills the whole buffer, doubling the capacity lets it be read whole.
  // The padding always stays beyond capacity_.
  if (end_ == capacity_) {
    capacity_ *= 2;
    buf_.resize(capacity_ + kLinePadding);
  }
  Result<size_t> n = file_.Read(buf_.data() + end_, capacity_ - end_);
  // A read error ends the file just as end of file does, and done_ keeps later calls from reading
  // again.
  if (!n.ok() || *n == 0) {
    done_ = true;
    return false;
  }
  end_ += *n;
  return true;
}

bool LineReader::Next(std::string_view* line) {
  for (;;) {
    const char* from = buf_.data() + begin_ + scanned_;
    const void* nl = std::memchr(from, '\n', end_ - begin_ - scanned_);
    if (nl != nullptr) {
      const size_t stop = static_cast<const char*>(nl) - buf_.data() + 1;
      *line = std::string_view(buf_.data() + begin_, stop - begin_);
      begin_ = stop;
      scanned_ = 0;
      return true;
    }
    // scanned_ records how far the search reached, so after fill only the newly read bytes are
    // searched.
    scanned_ = end_ - begin_;
    if (!fill()) break;
  }
  // What is left after end of file is returned as a last line without '\n'. An empty rest means
  // there are no more lines.
  if (begin_ == end_) return false;
  *line = std::string_view(buf_.data() + begin_, end_ - begin_);
  begin_ = end_;
  scanned_ = 0;
  return true;
}

}  // namespace ploven::session
