/*
 * Tests for the Claude transcript reader. The ClaudeReader suite runs every line-level rule twice,
 * once with kFast and once with kFullOnly decoding, so each mode must give the same Meta.
 * ClaudeFile calls parseClaude on files written into a temporary directory, which
 * CLAUDE_CONFIG_DIR makes the Claude home. Each case builds raw JSON lines and checks the summary
 * fields that the line rules should produce.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/session/readers.h"
#include "internal/session/test_util.h"
#include "testing/process.h"

namespace ploven::session {
namespace {

using test::ClaudeLines;
using test::ScopedEnv;

// Every rule holds whichever way a line is decoded.
class ClaudeReader : public ::testing::TestWithParam<LineDecoding> {
 protected:
  // Builds one Meta from the given lines, using the decoding mode of the current instantiation.
  Meta lines(std::initializer_list<std::string_view> l) { return ClaudeLines(l, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Decoding, ClaudeReader,
                         ::testing::Values(LineDecoding::kFast, LineDecoding::kFullOnly),
                         [](const auto& info) {
                           // Names the two instantiations Fast and Full in the test output.
                           return info.param == LineDecoding::kFast ? "Fast" : "Full";
                         });

// content_json is pasted in unquoted, so callers pass JSON text, such as "\"hi\"" for a string or
// an array literal.
std::string userLine(std::string_view content_json) {
  return R"({"type":"user","message":{"role":"user","content":)" + std::string(content_json) + "}}";
}

// The result is "two" because an empty or missing aiTitle never overwrites, and a summary line's
// aiTitle is ignored. The prompt does not replace the title, because finishTitle only fills an
// empty Title.
TEST_P(ClaudeReader, AiTitleLastNonEmptyWins) {
  const Meta m =
      lines({R"({"type":"ai-title","aiTitle":"one"})", R"({"type":"ai-title","aiTitle":"two"})",
             R"({"type":"ai-title","aiTitle":""})", R"({"type":"ai-title"})",
             R"({"type":"summary","aiTitle":"not a title line"})", userLine(R"("prompt")")});
  EXPECT_EQ(m.Title, "two");
  EXPECT_EQ(m.FirstPrompt, "prompt");
  EXPECT_EQ(m.MessageCount, 1);
}

TEST_P(ClaudeReader, PromptAndTitleAreCutInCodePoints) {
  // Each é is two bytes, so e100 has 200 bytes but 100 code points. The 200-character prompt limit
  // keeps all of it, and the 80-character title keeps 160 bytes.
  const std::string e100 = [] {
    std::string s;
    for (int i = 0; i < 100; i++) s += "\xC3\xA9";
    return s;
  }();
  const std::string x250(250, 'x');
  Meta m = lines({userLine("\"" + e100 + "\"")});
  EXPECT_EQ(m.FirstPrompt, e100);
  EXPECT_EQ(m.Title, e100.substr(0, 160));  // 80 characters of two bytes
  // With 250 one-byte characters, the cuts land exactly at 200 and 80.
  m = lines({userLine("\"" + x250 + "\"")});
  EXPECT_EQ(m.FirstPrompt, std::string(200, 'x'));
  EXPECT_EQ(m.Title, std::string(80, 'x'));
}

// Each case is checked twice: through a whole user line and through firstText on the decoded
// value. A case whose first qualifying item has empty or non-string text shows that this item
// still decides.
TEST_P(ClaudeReader, FirstTextOfContentLists) {
  const struct {
    std::string_view name, content, want;
  } cases[] = {
      {"string", R"("hi")", "hi"},
      {"text object", R"([{"type":"image"},{"type":"text","text":"hi"}])", "hi"},
      {"bare string item", R"([{"type":"image"},"hi",{"type":"text","text":"no"}])", "hi"},
      {"empty bare string decides", R"(["",{"type":"text","text":"no"}])", ""},
      {"empty first text decides", R"([{"type":"text","text":""},{"type":"text","text":"no"}])",
       ""},
      {"text not a string decides", R"([{"type":"text","text":5},"no"])", ""},
      {"other items skipped", R"([1,null,true,[],{"type":"tool_result","text":"no"},"hi"])", "hi"},
      {"only non-text", R"([{"type":"tool_result","content":"x"}])", ""},
      {"object", R"({"type":"text","text":"no"})", ""},
      {"number", "3", ""},
      {"null", "null", ""},
      {"tagged text is kept", R"("<command-name>/init</command-name>")",
       "<command-name>/init</command-name>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines({userLine(c.content)}).FirstPrompt, c.want) << c.name;
    Result<json::Value> v = json::Decode(c.content);
    ASSERT_TRUE(v.ok()) << c.name;
    EXPECT_EQ(firstText(&*v), c.want) << c.name;
  }
  // A null content pointer gives an empty view.
  EXPECT_EQ(firstText(nullptr), "");
}

// All six lines are user or assistant lines, so all six count. The first four give no prompt: one
// is a tool_result only, one has a message that is not an object, one has no message, and one is
// an assistant line. "second" fills the prompt and then the title, and "third" is never looked at.
TEST_P(ClaudeReader, LaterUserLinesSupplyAMissingPrompt) {
  const Meta m = lines({
      userLine(R"([{"type":"tool_result","content":"x"}])"),
      R"({"type":"user","message":"a string, not an object"})",
      R"({"type":"user"})",
      R"({"type":"assistant","message":{"content":"assistant text is no prompt"}})",
      userLine(R"("second")"),
      userLine(R"("third")"),
  });
  EXPECT_EQ(m.FirstPrompt, "second");
  EXPECT_EQ(m.Title, "second");
  EXPECT_EQ(m.MessageCount, 6);
}

// Cwd and GitBranch keep the first non-empty value. The numeric timestamp 42 reads as empty, so
// "t2" stays. A type of 7 is not a string, so that line is not counted, and its "/x" is ignored
// because Cwd is already set.
TEST_P(ClaudeReader, FieldsFromEveryLine) {
  const Meta m = lines({
      R"({"type":"summary","timestamp":"t0"})",
      R"({"type":"system","cwd":"/first","gitBranch":"b1","version":"1.0","timestamp":"t1"})",
      R"({"type":"user","cwd":"/second","gitBranch":"b2","version":"1.1","timestamp":"t2"})",
      R"({"type":"assistant","cwd":"","gitBranch":"","version":"","timestamp":""})",
      R"({"type":"progress","version":"1.2","timestamp":42})",
      R"({"type":7,"cwd":"/x"})",
  });
  EXPECT_EQ(m.Cwd, "/first");
  EXPECT_EQ(m.GitBranch, "b1");
  EXPECT_EQ(m.Version, "1.2");
  EXPECT_EQ(m.LastTimestamp, "t2");
  EXPECT_EQ(m.MessageCount, 2);  // only user and assistant lines count
}

// Duplicate keys take their last value. Line one has cwd "/b" and type assistant, so it counts. In
// line two, "Type" and "CWD" do not match, and the last version is a number. Line three's message
// is the number 3, so it gives no prompt. Line four's content "d" becomes the prompt. That leaves
// 3 counted lines.
TEST_P(ClaudeReader, DuplicateKeysTakeTheLastValueAndKeysAreExact) {
  const Meta m = lines({
      R"({"cwd":"/a","cwd":"/b","type":"user","type":"assistant"})",
      R"({"version":"1","version":2,"Type":"user","CWD":"/c"})",
      R"({"type":"user","message":{"content":"a","content":"b"},"message":3})",
      R"({"type":"user","message":{"content":"c","content":"d"}})",
  });
  EXPECT_EQ(m.Cwd, "/b");
  EXPECT_EQ(m.Version, "");
  EXPECT_EQ(m.MessageCount, 3);
  EXPECT_EQ(m.FirstPrompt, "d");
}

// Lone surrogate escapes and invalid bytes each become U+FFFD (EF BF BD). The truncated four-byte
// sequence F0 9F gives two of them.
TEST_P(ClaudeReader, BrokenTextIsDecodedNotDropped) {
  const Meta m = lines({
      "{\"type\":\"user\",\"message\":{\"content\":\"cut \\ud83d emoji \\udc00 \xF0\x9F\"}}",
      "{\"type\":\"assistant\",\"cwd\":\"/a\xFF\"}",
  });
  EXPECT_EQ(m.FirstPrompt, "cut \xEF\xBF\xBD emoji \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(m.Cwd, "/a\xEF\xBF\xBD");
  EXPECT_EQ(m.MessageCount, 2);
}

// Only the last line is accepted. The others are rejected for these reasons: an unclosed object,
// an array, a string, null, the overflowing number 1e400, two values on one line, and a trailing
// comma. The underflowing 1e-400 and a 30-digit integer do not cause rejection.
TEST_P(ClaudeReader, LinesThatAreNotObjectsAreSkipped) {
  const Meta m = lines({
      R"({"type":"user","cwd":"/cut")",
      R"(["type","user"])",
      R"("user")",
      "null",
      R"({"type":"user","n":1e400,"cwd":"/big"})",
      R"({"type":"user"} {"type":"user"})",
      R"({"type":"user",})",
      R"({"type":"user","cwd":"/ok","n":1e-400,"m":123456789012345678901234567890})",
  });
  EXPECT_EQ(m.MessageCount, 1);
  EXPECT_EQ(m.Cwd, "/ok");
}

// dir_ is declared before env_, so it is constructed first, and env_ can point CLAUDE_CONFIG_DIR
// at its path.
class ClaudeFile : public ::testing::Test {
 protected:
  ploven::testing::TempDir dir_;
  ScopedEnv env_{"CLAUDE_CONFIG_DIR", dir_.path()};
};

// A Size of 42 is the byte length of the single line written, which has no line feed.
TEST_F(ClaudeFile, FieldsFromThePath) {
  const std::string p = dir_.Sub("projects/C--work-app/1f2e.jsonl");
  test::WriteFile(p, R"({"type":"user","message":{"content":"hi"}})");
  Meta want;
  want.SessionID = "1f2e";
  want.Source = "claude";
  want.Path = p;
  want.RelPath = "projects/C--work-app/1f2e.jsonl";
  want.EncodedFolder = "C--work-app";
  want.Size = 42;
  want.MessageCount = 1;
  want.FirstPrompt = "hi";
  want.Title = "hi";
  EXPECT_EQ(parseClaude(p), want);
}

// The file is never written, so Stat and lineReader both fail. Size and every content field keep
// their defaults.
TEST_F(ClaudeFile, UnreadableFileKeepsWhatThePathTells) {
  const std::string p = dir_.Sub("projects/p/gone.jsonl");
  Meta want;
  want.SessionID = "gone";
  want.Source = "claude";
  want.Path = p;
  want.RelPath = "projects/p/gone.jsonl";
  want.EncodedFolder = "p";
  EXPECT_EQ(parseClaude(p), want);
}

// Only an exact ".jsonl" is stripped from the stem. A file outside the Claude home gets an empty
// RelPath.
TEST_F(ClaudeFile, NameWithoutExactExtensionAndOutsideTheHome) {
  ploven::testing::TempDir other;
  const std::string p = other.Sub("x/Sess.JSONL");
  test::WriteFile(p, "");
  const Meta m = parseClaude(p);
  EXPECT_EQ(m.SessionID, "Sess.JSONL");
  EXPECT_EQ(m.RelPath, "");
  EXPECT_EQ(m.EncodedFolder, "x");
}

// The lines are 6 MiB long. The first user line holds only a tool_result, so the prompt comes from
// the second user line. The blank CRLF line is not counted. The cut last line is not a whole
// object, so neither its "cut" timestamp nor its type is taken. That gives a count of 3.
TEST_F(ClaudeFile, LongLinesCrlfAndACutLastLine) {
  const std::string big(6 << 20, 'z');
  const std::string p = dir_.Sub("projects/p/s.jsonl");
  test::WriteFile(
      p, "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"tool_result\",\"content\":\"" +
             big + "\"}]}}\r\n\r\n" + "{\"type\":\"user\",\"message\":{\"content\":\"" + big +
             "\"}}\r\n" + "{\"type\":\"assistant\",\"timestamp\":\"last\"}\r\n" +
             "{\"type\":\"assistant\",\"timestamp\":\"cut");
  const Meta m = parseClaude(p);
  EXPECT_EQ(m.MessageCount, 3);
  EXPECT_EQ(m.FirstPrompt, std::string(200, 'z'));
  EXPECT_EQ(m.LastTimestamp, "last");
}

// The final line is read even though it has no trailing line feed.
TEST_F(ClaudeFile, LastLineWithoutLineFeedIsRead) {
  const std::string p = dir_.Sub("projects/p/s.jsonl");
  test::WriteFile(p, "{\"type\":\"user\"}\n{\"type\":\"assistant\",\"version\":\"9\"}");
  const Meta m = parseClaude(p);
  EXPECT_EQ(m.MessageCount, 2);
  EXPECT_EQ(m.Version, "9");
}

}  // namespace
}  // namespace ploven::session
