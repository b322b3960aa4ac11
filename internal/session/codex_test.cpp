/*
 * Tests for the Codex rollout reader. The CodexReader suite runs each line-level rule under both
 * kFast and kFullOnly decoding. It covers the enveloped layout with session_meta headers and
 * response_item messages, and the flat layout with a typeless header. CodexFile calls parseCodex
 * on files in a temporary directory, which CODEX_HOME makes the Codex home. These tests check how
 * the session id, Cwd, prompt and message count are chosen.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/session/readers.h"
#include "internal/session/test_util.h"
#include "testing/process.h"

namespace ploven::session {
namespace {

using test::CodexLines;
using test::ScopedEnv;

class CodexReader : public ::testing::TestWithParam<LineDecoding> {
 protected:
  // Builds one Meta from the given lines, using the decoding mode of the current instantiation.
  Meta lines(std::initializer_list<std::string_view> l) { return CodexLines(l, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Decoding, CodexReader,
                         ::testing::Values(LineDecoding::kFast, LineDecoding::kFullOnly),
                         [](const auto& info) {
                           // Names the two instantiations Fast and Full in the test output.
                           return info.param == LineDecoding::kFast ? "Fast" : "Full";
                         });

// An enveloped message item.
std::string item(std::string_view role, std::string_view content_json) {
  // content_json is pasted in raw, so callers pass JSON text such as "\"a prompt\"" or an array
  // literal.
  return R"({"type":"response_item","payload":{"type":"message","role":")" + std::string(role) +
         R"(","content":)" + std::string(content_json) + "}}";
}

// Wraps a JSON string into a single input_text item of a user message.
std::string userText(std::string_view text_json) {
  return item("user", R"([{"type":"input_text","text":)" + std::string(text_json) + "}]");
}

// The id is "id-2" because the third line's empty id does not overwrite it. Cwd keeps "/first". A
// git value that is not an object gives no branch. The line whose payload is not an object
// contributes only its timestamp, "t2". No line is a message.
TEST_P(CodexReader, SessionHeader) {
  const Meta m = lines({
      R"({"type":"session_meta","timestamp":"t1","payload":{"id":"id-1","cwd":"/first","cli_version":"0.1","git":{"branch":"b1"}}})",
      R"({"type":"session_meta","payload":{"id":"id-2","cwd":"/second","cli_version":"0.2","git":{"branch":"b2"}}})",
      R"({"type":"session_meta","payload":{"id":"","cli_version":"","git":{"branch":""}}})",
      R"({"type":"session_meta","payload":{"git":"not an object"}})",
      R"({"type":"session_meta","payload":"not an object","timestamp":"t2"})",
  });
  EXPECT_EQ(m.SessionID, "id-2");
  EXPECT_EQ(m.Cwd, "/first");
  EXPECT_EQ(m.Version, "0.2");
  EXPECT_EQ(m.GitBranch, "b2");
  EXPECT_EQ(m.LastTimestamp, "t2");
  EXPECT_EQ(m.MessageCount, 0);
}

// The header's Cwd is already set, so the cwd tag is not read. Text that starts with a tag never
// becomes the prompt, but the line still counts as a message.
TEST_P(CodexReader, HeaderCwdWinsOverTaggedMessage) {
  const Meta m = lines({
      R"({"type":"session_meta","payload":{"cwd":"C:\\work\\app"}})",
      userText(R"("<environment_context>\n  <cwd>/elsewhere</cwd>\n</environment_context>")"),
  });
  EXPECT_EQ(m.Cwd, "C:\\work\\app");
  EXPECT_EQ(m.FirstPrompt, "");
  EXPECT_EQ(m.MessageCount, 1);
}

// The blank cwd tag trims to empty, so Cwd stays empty and the next tag supplies "/home/u/proj"
// after trimming. "/later" is ignored because Cwd is already set. All six lines count.
TEST_P(CodexReader, TaggedMessagesSupplyCwdButNotThePrompt) {
  const Meta m = lines({
      userText(R"("<user_instructions>be brief</user_instructions>")"),
      userText(R"("<environment_context><cwd>  </cwd></environment_context>")"),
      userText(R"("\n  <environment_context>\n<cwd>\n  /home/u/proj\t\n</cwd>")"),
      userText(R"("<cwd>/later</cwd>")"),
      userText(R"("fix the build")"),
      userText(R"("second prompt")"),
  });
  EXPECT_EQ(m.Cwd, "/home/u/proj");
  EXPECT_EQ(m.FirstPrompt, "fix the build");
  EXPECT_EQ(m.Title, "fix the build");
  EXPECT_EQ(m.MessageCount, 6);
}

// Only spaces, tabs and line feeds are skipped before checking for '<'. A carriage return or a
// no-break space makes the text an ordinary prompt, and leading blanks stay in the prompt.
TEST_P(CodexReader, LeadingWhiteSpaceBeforeTheTagTest) {
  const struct {
    std::string_view name, text_json, want;
  } cases[] = {
      {"line feeds and blanks before <", R"("\n \t<tag>")", ""},
      {"carriage return before <", R"("\r<tag>")", "\r<tag>"},
      {"leading blanks kept", R"("  fix the build")", "  fix the build"},
      {"only blanks", R"("  \n")", "  \n"},
      {"no-break space before <", R"("\u00a0<x>")", "\u00a0<x>"},
  };
  for (const auto& c : cases) {
    const Meta m = lines({userText(c.text_json)});
    EXPECT_EQ(m.FirstPrompt, c.want) << c.name;
    EXPECT_EQ(m.Title, c.want) << c.name;
  }
}

// Only user and assistant message items count, which gives 2. A reasoning payload is ignored even
// with role user, and so is event_msg, though its "t9" timestamp is kept. A payload that is not an
// object hides the top-level role, and turn_context's cwd is not read.
TEST_P(CodexReader, RolesAndRecordKinds) {
  const Meta m = lines({
      item("assistant", R"([{"type":"output_text","text":"assistant text is no prompt"}])"),
      item("system", R"("system text")"),
      item("developer", R"("dev")"),
      R"({"type":"response_item","payload":{"type":"reasoning","role":"user","content":"no"}})",
      R"({"type":"event_msg","payload":{"type":"user_message","message":"no"},"timestamp":"t9"})",
      R"({"type":"response_item","payload":"x","role":"user","content":"no"})",
      R"({"type":"turn_context","payload":{"cwd":"/turn"}})",
      item("user", R"("a prompt")"),
  });
  EXPECT_EQ(m.MessageCount, 2);
  EXPECT_EQ(m.FirstPrompt, "a prompt");
  EXPECT_EQ(m.Cwd, "");
  EXPECT_EQ(m.LastTimestamp, "t9");
}

// Each case is checked both through a user item and through codexText. An empty or non-string text
// is passed over, unlike in the Claude rule, and bare strings are never taken.
TEST_P(CodexReader, CodexTextOfContent) {
  const struct {
    std::string_view name, content, want;
  } cases[] = {
      {"string", R"("hi")", "hi"},
      {"empty text passed over",
       R"([{"type":"input_text","text":""},{"type":"text","text":"hello"}])", "hello"},
      {"bare string not taken", R"(["hi"])", ""},
      {"output_text", R"([{"type":"output_text","text":"o"}])", "o"},
      {"other types passed over", R"([{"type":"image","text":"no"},{"type":"text","text":"t"}])",
       "t"},
      {"text not a string",
       R"([{"type":"text","text":1},{"type":"text"},{"type":"text","text":"y"}])", "y"},
      {"nothing qualifies", R"([1,null,[],{"type":"text","text":""}])", ""},
      {"object", R"({"type":"text","text":"no"})", ""},
      {"null", "null", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines({item("user", c.content)}).FirstPrompt, c.want) << c.name;
    Result<json::Value> v = json::Decode(c.content);
    ASSERT_TRUE(v.ok()) << c.name;
    EXPECT_EQ(codexText(&*v), c.want) << c.name;
  }
  // A null content pointer gives an empty view.
  EXPECT_EQ(codexText(nullptr), "");
}

// The header has no type and has an instructions key, even though its value is null. So it
// supplies the branch and version, but its id and cwd are not read. The tagged user line supplies
// Cwd "/p" and still counts, giving 3 messages. Only the header carries a timestamp.
TEST_P(CodexReader, FlatLayout) {
  const Meta m = lines({
      R"({"id":"header-id","timestamp":"t1","instructions":null,"cwd":"/ignored","git":{"branch":"main"},"cli_version":"0.9"})",
      R"({"record_type":"state"})",
      R"({"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context><cwd>/p</cwd></environment_context>"}]})",
      R"({"type":"message","role":"user","content":[{"type":"input_text","text":"flat prompt"}]})",
      R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"ok"}]})",
      R"({"type":"reasoning","summary":[]})",
  });
  EXPECT_EQ(m.SessionID, "");  // the flat header's id is not read
  EXPECT_EQ(m.GitBranch, "main");
  EXPECT_EQ(m.Version, "0.9");
  EXPECT_EQ(m.Cwd, "/p");
  EXPECT_EQ(m.FirstPrompt, "flat prompt");
  EXPECT_EQ(m.MessageCount, 3);
  EXPECT_EQ(m.LastTimestamp, "t1");
}

// A type of "x" is non-empty, so line one is no header. The numeric type 5 reads as empty, so line
// two is a header. Line three lacks instructions and is not one.
TEST_P(CodexReader, FlatHeaderNeedsNoType) {
  const Meta m = lines({
      R"({"type":"x","instructions":"i","cli_version":"1"})",
      R"({"type":5,"instructions":"i","cli_version":"2","git":{"branch":"b"}})",
      R"({"cli_version":"3"})",
  });
  EXPECT_EQ(m.Version, "2");
  EXPECT_EQ(m.GitBranch, "b");
}

TEST_P(CodexReader, DuplicateKeysAndBrokenText) {
  const Meta m = lines({
      R"({"type":"session_meta","payload":{"id":"a","id":"b"},"payload":{"cwd":"/p2"}})",
      "{\"type\":\"message\",\"role\":\"user\",\"content\":\"x\\ud800y\xC0\"}",
  });
  EXPECT_EQ(m.SessionID, "");
  EXPECT_EQ(m.Cwd, "/p2");
  EXPECT_EQ(m.FirstPrompt, "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

// dir_ is constructed before env_, so CODEX_HOME can point at its path.
class CodexFile : public ::testing::Test {
 protected:
  ploven::testing::TempDir dir_;
  ScopedEnv env_{"CODEX_HOME", dir_.path()};
};

// The UUID found in the file name becomes the id. Codex never sets EncodedFolder. A Size of 47 is
// the 46-byte line plus its line feed. After the rewrite, the header id "other" replaces the
// file-name UUID.
TEST_F(CodexFile, IdFromFileNameThenHeader) {
  const std::string p =
      dir_.Sub("sessions/2025/05/07/rollout-2025-05-07-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
  test::WriteFile(p, R"({"type":"session_meta","payload":{"cwd":"/w"}})"
                     "\n");
  Meta m = parseCodex(p);
  EXPECT_EQ(m.SessionID, "5973b6c0-94b8-487b-a530-2aeb6098ae0e");
  EXPECT_EQ(m.RelPath,
            "sessions/2025/05/07/rollout-2025-05-07-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
  EXPECT_EQ(m.EncodedFolder, "");
  EXPECT_EQ(m.Size, 47);

  test::WriteFile(p, R"({"type":"session_meta","payload":{"id":"other"}})");
  EXPECT_EQ(parseCodex(p).SessionID, "other");
}

// With no UUID in the name, the id stays as the file stem.
TEST_F(CodexFile, NameWithoutUUID) {
  const std::string p = dir_.Sub("sessions/rollout-test.jsonl");
  test::WriteFile(p, "");
  EXPECT_EQ(parseCodex(p).SessionID, "rollout-test");
}

// An upper-case UUID is still found. The file is never written, so only the fields derived from
// the path are set.
TEST_F(CodexFile, UnreadableFileKeepsWhatThePathTells) {
  const std::string p = dir_.Sub("sessions/rollout-X-5973B6C0-94B8-487B-A530-2AEB6098AE0E.jsonl");
  Meta want;
  want.SessionID = "5973B6C0-94B8-487B-A530-2AEB6098AE0E";
  want.Source = "codex";
  want.Path = p;
  want.RelPath = "sessions/rollout-X-5973B6C0-94B8-487B-A530-2AEB6098AE0E.jsonl";
  EXPECT_EQ(parseCodex(p), want);
}

}  // namespace
}  // namespace ploven::session
