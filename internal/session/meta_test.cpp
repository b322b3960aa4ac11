/*
 * Tests of Meta's JSON form. full() builds a Meta with every member set, and the cases check the
 * exact text MarshalMeta writes, the escaping of HTML characters and invalid UTF-8, a round trip
 * through UnmarshalMeta, how unknown and absent members are decoded, and the errors for a wrong
 * kind or malformed text.
 */
#include <gtest/gtest.h>

#include "internal/session/session.h"

namespace ploven::session {
namespace {

Meta full() {
  Meta m;
  m.SessionID = "s1";
  m.Source = "claude";
  m.Path = "/h/.claude/projects/p/s1.jsonl";
  m.RelPath = "projects/p/s1.jsonl";
  m.Cwd = "/w";
  m.Title = "t";
  m.GitBranch = "main";
  m.Version = "2.0.1";
  m.Host = "box";
  m.MessageCount = 7;
  m.FirstPrompt = "p";
  m.LastTimestamp = "2025-01-01T00:00:00Z";
  m.Size = 1234;
  m.EncodedFolder = "p";
  return m;
}

TEST(MetaJSON, KeyOrderAndOmittedEmptyStrings) {
  EXPECT_EQ(MarshalMeta(full()),
            R"({"session_id":"s1","source":"claude","path":"/h/.claude/projects/p/s1.jsonl",)"
            R"("rel_path":"projects/p/s1.jsonl","cwd":"/w","title":"t","git_branch":"main",)"
            R"("version":"2.0.1","host":"box","message_count":7,"first_prompt":"p",)"
            R"("last_timestamp":"2025-01-01T00:00:00Z","size":1234,"encoded_folder":"p"})");
  // session_id, source and both integers are always written.
  EXPECT_EQ(MarshalMeta(Meta{}), R"({"session_id":"","source":"","message_count":0,"size":0})");
}

TEST(MetaJSON, EscapesHtmlAndInvalidUtf8) {
  Meta m;
  m.Title = "<a & b>";
  m.FirstPrompt = "x\xFFy\xE2\x80\xA8";
  EXPECT_EQ(MarshalMeta(m), R"({"session_id":"","source":"","title":"\u003ca \u0026 b\u003e",)"
                            R"("message_count":0,"first_prompt":"x\ufffdy\u2028","size":0})");
}

TEST(MetaJSON, RoundTrip) {
  Meta m = full();
  // A negative count and a size of 2^62 check that both int64 members keep their sign and
  // magnitude through the text.
  m.MessageCount = -3;
  m.Size = int64_t{1} << 62;
  // The é and the escaped <b> must decode back to the same bytes for back to equal m.
  m.Title = "caf\xC3\xA9 <b>";
  Meta back;
  ASSERT_TRUE(UnmarshalMeta(MarshalMeta(m), &back).ok());
  EXPECT_EQ(back, m);
}

TEST(MetaJSON, DecodeIgnoresUnknownAndLeavesAbsentEmpty) {
  Meta m;
  // The unknown "extra" member is skipped whole, nested object and array included.
  ASSERT_TRUE(UnmarshalMeta(R"({"session_id":"a","extra":{"x":[1]},"size":5})", &m).ok());
  Meta want;
  want.SessionID = "a";
  want.Size = 5;
  EXPECT_EQ(m, want);
}

TEST(MetaJSON, DecodeErrors) {
  Meta m;
  Status st = UnmarshalMeta(R"({"title":3})", &m);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "json: cannot unmarshal number into field Meta.title of type string");
  // "[1]" is valid JSON but not an object, "{" is cut short, and "" holds no value at all.
  EXPECT_FALSE(UnmarshalMeta("[1]", &m).ok());
  EXPECT_FALSE(UnmarshalMeta("{", &m).ok());
  EXPECT_FALSE(UnmarshalMeta("", &m).ok());
}

}  // namespace
}  // namespace ploven::session
