/*
 * Pins the exact form of the usage text: its size, line count, chosen lines and the absence of
 * tabs. It also checks that usage() writes the text unchanged to standard output and nothing to
 * standard error, and pins the version line.
 */
#include "usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output.h"

namespace ploven {
namespace {

TEST(UsageTest, TextHasItsFixedShape) {
  const std::string text(kUsageText);
  // The size counts bytes, so each multibyte character adds more than one.
  EXPECT_EQ(text.size(), 891u);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  // Each piece runs up to a newline. The text ends in one, so no empty trailing piece is added,
  // which gives 21.
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(text.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 21u);
  // U+25C6 after four, three and two spaces; the dash is U+2014.
  EXPECT_EQ(lines[0], "    \xe2\x97\x86");
  EXPECT_EQ(lines[1], "   \xe2\x97\x86\xe2\x97\x86\xe2\x97\x86");
  EXPECT_EQ(lines[2], "  \xe2\x97\x86\xe2\x97\x86\xe2\x97\x86\xe2\x97\x86\xe2\x97\x86");
  EXPECT_EQ(lines[3],
            "ploven 0.2.0 \xe2\x80\x94 resume your Claude Code & Codex sessions anywhere "
            "(encrypted)");
  EXPECT_EQ(lines[5], "Usage: ploven <command> [flags]");
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], "Config lives in ~/.ploven/ (override with $PLOVEN_CONFIG_DIR).");
  // Tabs are ruled out, so column alignment rests on spaces alone.
  EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST(UsageTest, WritesTextToStandardOutputUnchanged) {
  CaptureOutput capture;
  usage();
  EXPECT_EQ(capture.out(), kUsageText);
  // An empty standard error confirms that usage writes to standard output only.
  EXPECT_EQ(capture.err(), "");
}

TEST(UsageTest, VersionLine) { EXPECT_EQ(kVersionLine, "ploven 0.2.0\n"); }

}  // namespace
}  // namespace ploven
