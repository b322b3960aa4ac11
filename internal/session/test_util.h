// Helpers for the session tests: fixture paths, files in a temporary
// folder, environment variables set for one test.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "internal/session/line_decoder.h"
#include "internal/session/session.h"
#include "testing/env.h"

namespace ploven::session {

// Failure messages show a Meta as its JSON.
void PrintTo(const Meta& m, std::ostream* os);
void PrintTo(const SessionFile& f, std::ostream* os);

}  // namespace ploven::session

namespace ploven::session::test {

// A file under testdata/.
std::string Testdata(std::string_view rel);

// Creates the file and any missing folders.
void WriteFile(const std::string& path, std::string_view data);

using ploven::testing::ScopedEnv;

// A copy of a line followed by the padding the decoder may read.
class PaddedLine {
 public:
  explicit PaddedLine(std::string_view line);
  std::string_view view() const { return std::string_view(buf_.data(), size_); }

 private:
  std::string buf_;
  size_t size_;
};

// The Meta that the per-line step gives for `lines` (each one line, no line
// ends), started from an empty Meta.
Meta ClaudeLines(std::initializer_list<std::string_view> lines,
                 LineDecoding mode = LineDecoding::kFast);
Meta CodexLines(std::initializer_list<std::string_view> lines,
                LineDecoding mode = LineDecoding::kFast);

}  // namespace ploven::session::test
