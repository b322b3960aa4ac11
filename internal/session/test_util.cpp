/*
 * Backs the session test helpers: gtest printers that show a Meta as its marshalled JSON and a
 * SessionFile as source:path, fixture path building, and file writing. It also has drivers that
 * feed lines one at a time through a reader's per-line step and then finish the title.
 */
#include "internal/session/test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/session/readers.h"

namespace ploven::session {

void PrintTo(const Meta& m, std::ostream* os) { *os << MarshalMeta(m); }

void PrintTo(const SessionFile& f, std::ostream* os) { *os << f.Source << ":" << f.Path; }

}  // namespace ploven::session

namespace ploven::session::test {

std::string Testdata(std::string_view rel) {
  return std::string(PLOVEN_TESTDATA) + "/" + std::string(rel);
}

void WriteFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The padding spaces follow the copy so the decoder may read past the line end within this buffer,
// while view() still exposes only the first size_ bytes.
PaddedLine::PaddedLine(std::string_view line) : buf_(line), size_(line.size()) {
  buf_.append(kLinePadding, ' ');
}

namespace {

template <typename Step>
Meta run(std::initializer_list<std::string_view> lines, LineDecoding mode, Step step) {
  Meta m;
  LineDecoder dec(mode);
  for (std::string_view line : lines) {
    PaddedLine p(line);
    step(dec, p.view(), &m);
  }
  finishTitle(&m);
  return m;
}

}  // namespace

Meta ClaudeLines(std::initializer_list<std::string_view> lines, LineDecoding mode) {
  return run(lines, mode, claudeLine);
}

Meta CodexLines(std::initializer_list<std::string_view> lines, LineDecoding mode) {
  return run(lines, mode, codexLine);
}

}  // namespace ploven::session::test
