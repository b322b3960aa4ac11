/*
 * Tests of lineReader and eachLine. linesOf writes the given content to a file in a fresh
 * temporary folder, opens it with lineReader and collects every trimmed line eachLine passes. The
 * cases cover trimming, blank lines, CRLF, Unicode spaces, lines longer than the 1 MiB buffer,
 * many short lines and the error from opening a missing file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/session/lines.h"
#include "internal/session/test_util.h"
#include "testing/process.h"

namespace ploven::session {
namespace {

// A failed open is recorded through EXPECT_TRUE and gives an empty list, so the caller's
// comparison still runs and reports the missing lines.
std::vector<std::string> linesOf(std::string_view content) {
  ploven::testing::TempDir dir;
  const std::string p = dir.Sub("t.jsonl");
  test::WriteFile(p, content);
  Result<LineReader> r = lineReader(p);
  EXPECT_TRUE(r.ok());
  std::vector<std::string> out;
  if (r.ok()) eachLine(*r, [&](std::string_view line) { out.emplace_back(line); });
  return out;
}

using Lines = std::vector<std::string>;

TEST(EachLine, StripsWhiteSpaceAndSkipsBlankLines) {
  const struct {
    std::string_view name, content;
    Lines want;
  } cases[] = {
      {"plain", "a\nb\n", {"a", "b"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"blank lines", "\n  \n\t\r\n\r\na\n \n", {"a"}},
      {"spaces around", "  a b \t\n", {"a b"}},
      {"unicode spaces",
       "\xC2\xA0"
       "a\xE2\x80\xA8\n\xE3\x80\x80\n",
       {"a"}},
      {"lone carriage returns", "a\rb\n", {"a\rb"}},
      {"invalid byte is not space", "\xFF a \xFF\n", {"\xFF a \xFF"}},
      {"empty file", "", {}},
      {"only blanks, no line feed", "  \t", {}},
  };
  // Each case's name is streamed into the failure message, so a mismatch says which case failed.
  for (const auto& c : cases) EXPECT_EQ(linesOf(c.content), c.want) << c.name;
}

TEST(EachLine, LinesLongerThanTheBufferComeWhole) {
  const size_t buf = LineReader::kBufferSize;
  // Lines that end just before, at and after the buffer's end, one of
  // several buffers, and one without a line feed at the end.
  const std::string a(buf - 2, 'a'), b(3, 'b'), c(5 * buf + 7, 'c'), d(buf, 'd');
  // e has 2 MiB + 1 bytes and no line feed after it, so the last line spans more than two buffers
  // and ends only at the end of the file.
  const std::string e(2 * buf + 1, 'e');
  EXPECT_EQ(linesOf(a + "\n" + b + "\n" + c + "\n" + d + "\n" + e), (Lines{a, b, c, d, e}));
}

TEST(EachLine, ManyShortLines) {
  std::string content;
  Lines want;
  // "0\n" through "299999\n" come to 1,988,890 bytes, just under 2 MiB, so many short lines
  // straddle a buffer refill.
  for (int i = 0; i < 300000; i++) {
    want.push_back(std::to_string(i));
    content += want.back() + "\n";
  }
  EXPECT_EQ(linesOf(content), want);
}

TEST(LineReader, OpenErrorIsReturned) {
  ploven::testing::TempDir dir;
  Result<LineReader> r = lineReader(dir.Sub("missing.jsonl"));
  ASSERT_FALSE(r.ok());
  // The error keeps both its kind and a message that names the path after "open".
  EXPECT_TRUE(r.error().Is(Error::Kind::kNotExist));
  EXPECT_EQ(r.error().message(),
            "open " + dir.Sub("missing.jsonl") + ": no such file or directory");
}

}  // namespace
}  // namespace ploven::session
