// The fast line decoding must give exactly what json::Decode gives, for
// every line: the same lines accepted, the same values read. Each case runs
// a line through both readers' steps three ways (simdjson or skim as in
// production, skim for every line, json::Decode alone) and compares the
// summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "internal/session/readers.h"
#include "internal/session/test_util.h"
#include "testing/process.h"

namespace ploven::session {
namespace {

using test::PaddedLine;

std::vector<std::string> fixtureLines() {
  std::vector<std::string> out;
  for (const char* rel :
       {"claude/-home-dev-work-acme-api-v2/5d0c3b7e-9a41-4f2e-b8c6-2e7a1f94d0c5.jsonl",
        "codex/2025/05/07/rollout-2025-05-07T10-11-12-7f3e2a91-5c4b-4d8e-a1f0-3b6c9d2e8f47.jsonl",
        "codex/rollout-legacy-c4b1e8d2-6f3a-4c97-8e25-1a0d9b7c3f68.jsonl"}) {
    std::ifstream f(test::Testdata(rel), std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
      if (!line.empty()) out.push_back(line);
    }
  }
  return out;
}

// Feeds lines through one reader step each way and compares after each
// line, so a difference is reported at the line that makes it.
class Both {
 public:
  using Step = void (*)(LineDecoder&, std::string_view, Meta*);
  explicit Both(Step step) : step_(step) {}

  void Line(std::string_view line) {
    PaddedLine p(line);
    step_(fast_dec_, p.view(), &fast_);
    step_(skim_dec_, p.view(), &skim_);
    step_(full_dec_, p.view(), &full_);
    ASSERT_EQ(fast_, full_) << "line: " << line.substr(0, 300);
    ASSERT_EQ(skim_, full_) << "skimmed line: " << line.substr(0, 300);
  }
  const LineDecoder::Stats& stats() const { return fast_dec_.stats(); }
  const LineDecoder::Stats& skimStats() const { return skim_dec_.stats(); }

 private:
  Step step_;
  LineDecoder fast_dec_{LineDecoding::kFast};
  LineDecoder skim_dec_{LineDecoding::kSkimAll};
  LineDecoder full_dec_{LineDecoding::kFullOnly};
  Meta fast_, skim_, full_;
};

struct PathStats {
  LineDecoder::Stats fast, skim;
};

// Each line alone (fresh summaries) and, with `chain`, all of them in a
// row. Returns how the lines were decoded, to show which paths were taken.
PathStats compareAll(const std::vector<std::string>& lines, bool chain = true) {
  PathStats stats;
  for (Both::Step step : {&claudeLine, &codexLine}) {
    Both chained(step);
    for (const std::string& line : lines) {
      Both alone(step);
      alone.Line(line);
      if (::testing::Test::HasFatalFailure()) return stats;
      if (!chain) continue;
      chained.Line(line);
      if (::testing::Test::HasFatalFailure()) return stats;
    }
    stats = {chained.stats(), chained.skimStats()};
  }
  return stats;
}

TEST(Differential, FixtureLinesAsTheyAre) {
  const std::vector<std::string> lines = fixtureLines();
  ASSERT_EQ(lines.size(), 63u);
  const PathStats stats = compareAll(lines);
  EXPECT_EQ(stats.fast.fast, 62u);
  EXPECT_EQ(stats.fast.repaired, 1u);  // the line with lone surrogates
  EXPECT_EQ(stats.fast.full, 0u);
  EXPECT_EQ(stats.skim.skimmed, 63u);
}

TEST(Differential, EveryCutOfEveryLine) {
  std::vector<std::string> cuts;
  for (const std::string& line : fixtureLines()) {
    for (size_t n = 1; n < line.size(); n++) cuts.push_back(line.substr(0, n));
  }
  compareAll(cuts, /*chain=*/false);
}

TEST(Differential, RandomEdits) {
  // Bytes and snippets that change what a line means: structure, escapes,
  // broken UTF-8, lone surrogates, numbers out of range.
  const std::vector<std::string> snippets = {
      "\"",
      "\\",
      "{",
      "}",
      "[",
      "]",
      ",",
      ":",
      "0",
      "-",
      "e",
      "u",
      " ",
      "\t",
      "n",
      std::string(1, '\0'),
      "\x1F",
      "\x7F",
      "\xFF",
      "\x80",
      "\xC3",
      "\xED\xA0\x80",
      "\xF0\x9F",
      "\\ud83d",
      "\\uDC00",
      "\\ud83d\\ude00",
      "\\ud83d\\ud83d",
      "\\u12",
      "\\uZZZZ",
      "\\x",
      "\\\\ud83d",
      "1e400",
      "-1e400",
      "1e-400",
      "123456789012345678901234567890",
      "01",
      "1.",
      ".5",
      "-0",
      "true",
      "nul",
      "\xE2\x80\xA8",
      "\xEF\xBB\xBF",
      "\"cwd\":\"/dup\",",
      ",\"type\":\"user\"",
      "\"type\":\"assistant\",",
      ",\"cwd\":3",
      ",\"version\":\"v9\"",
      ",\"timestamp\":\"t9\"",
      ",\"payload\":{\"type\":\"message\",\"role\":\"user\"}",
      "\"message\":{\"content\":\"dup\"},",
      ",\"instructions\":null",
      ",\"content\":[\"s\"]"};
  std::mt19937 rng(20250507);
  std::vector<std::string> edited;
  for (const std::string& line : fixtureLines()) {
    for (int k = 0; k < 200; k++) {
      std::string s = line;
      const size_t edits = 1 + rng() % 3;
      for (size_t e = 0; e < edits; e++) {
        const std::string& snip = snippets[rng() % snippets.size()];
        const size_t at = rng() % (s.size() + 1);
        if (rng() % 2 == 0 && at < s.size()) {
          s.replace(at, 1, snip);
        } else {
          s.insert(at, snip);
        }
      }
      edited.push_back(std::move(s));
    }
  }
  // Every path was taken many times.
  const PathStats stats = compareAll(edited);
  EXPECT_GT(stats.fast.fast, 1000u);
  EXPECT_GT(stats.fast.repaired, 500u);
  EXPECT_GT(stats.fast.full, 1000u);
  EXPECT_GT(stats.skim.skimmed, 1000u);
  EXPECT_GT(stats.skim.full, 1000u);
}

TEST(Differential, DuplicateKeysAndNumbers) {
  std::vector<std::string> lines;
  const char* dups[] = {
      R"("cwd":"/first",)",
      R"("cwd":7,)",
      R"("type":"user",)",
      R"("type":["user"],)",
      R"("version":"0",)",
      R"("timestamp":"t0",)",
      R"("message":{"content":"m"},)",
      R"("payload":{"type":"message","role":"user","content":"p"},)",
      R"("instructions":1,)",
      R"("role":"user","content":"r",)",
  };
  for (const std::string& line : fixtureLines()) {
    for (const char* d : dups) {
      lines.push_back("{" + std::string(d) + line.substr(1));  // before: the line's own value wins
      std::string after = line;
      after.insert(after.size() - 1, "," + std::string(d).substr(0, std::strlen(d) - 1));
      lines.push_back(after);  // after: the added value wins
    }
  }
  for (const char* n :
       {"1e400", "-1e400", "1e-400", "-0", "1E+2", "0.5e-2", "18446744073709551616",
        "-9223372036854775809", "1.7976931348623157e308", "1.7976931348623159e308", "4.9e-324"}) {
    lines.push_back(std::string(R"({"type":"user","n":)") + n + R"(,"cwd":"/n"})");
  }
  // Nesting deeper than the skim and simdjson take, and at the limit of
  // json::Decode.
  for (size_t depth : {499, 500, 1000, 2000, 9998, 9999, 10000, 10001}) {
    lines.push_back(R"({"type":"user","cwd":"/deep","x":)" + std::string(depth, '[') +
                    std::string(depth, ']') + "}");
  }
  compareAll(lines);
}

TEST(Differential, BackslashRunsAcrossBlockBoundaries) {
  // The skim scans strings in blocks of 64 bytes; escapes that straddle a
  // block boundary carry over. Runs of backslashes before a letter, a quote
  // or the end, at every offset around the first boundaries.
  std::vector<std::string> lines;
  for (size_t offset = 50; offset < 140; offset++) {
    for (size_t run = 1; run <= 4; run++) {
      for (std::string_view after : {"n", "\"", "u00e9", "ud83d", "q", "\"}", ""}) {
        lines.push_back(R"({"type":"user","message":{"content":")" + std::string(offset, 'x') +
                        std::string(run, '\\') + std::string(after) + std::string(70, 'y') +
                        R"("}})");
      }
    }
  }
  compareAll(lines);
}

TEST(Differential, LinesOfManyMegabytes) {
  std::string text;
  for (int i = 0; text.size() < (5u << 20); i++) {
    text += "line " + std::to_string(i) + " \\\"quoted\\\" \\t tab \\u00e9 caf\xC3\xA9\\n";
  }
  const std::string big20 = text + text + text + text;
  const std::vector<std::string> lines = {
      // A tool output: the prompt comes from a later line.
      R"({"type":"user","message":{"content":[{"type":"tool_result","content":")" + text +
          R"("}]},"cwd":"/w"})",
      // A lone surrogate and a broken byte far inside a long string.
      R"({"type":"user","message":{"content":")" + text + R"(\ud83d)" + text + "\xFF" + R"("}})",
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
          big20 + R"("}]}})",
      // Cut while being written.
      (R"({"type":"assistant","message":{"content":")" + big20).substr(0, 12u << 20),
  };
  Both claude(&claudeLine), codex(&codexLine);
  for (const std::string& line : lines) {
    claude.Line(line);
    codex.Line(line);
  }
  EXPECT_EQ(claude.stats().skimmed, 3u);
  EXPECT_EQ(claude.stats().full, 1u);
}

TEST(Differential, WholeFilesWithCrlfAndACutLastLine) {
  const std::vector<std::string> lines = fixtureLines();
  std::string crlf;
  for (const std::string& line : lines) crlf += line + "\r\n";
  const std::string cut = crlf + lines[2].substr(0, lines[2].size() / 2);
  ploven::testing::TempDir dir;
  for (const std::string& content : {crlf, cut}) {
    const std::string p = dir.Sub("rollout-x.jsonl");
    test::WriteFile(p, content);
    EXPECT_EQ(parseClaude(p, LineDecoding::kFast), parseClaude(p, LineDecoding::kFullOnly));
    EXPECT_EQ(parseCodex(p, LineDecoding::kFast), parseCodex(p, LineDecoding::kFullOnly));
  }
}

}  // namespace
}  // namespace ploven::session
