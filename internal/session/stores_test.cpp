/*
 * Table-driven checks for the session helpers: working-directory encoding, home and data folders
 * taken from environment variables, path and string utilities, and the transcript patterns. Each
 * row goes through one function and is compared with its expected value, with the input streamed
 * into the failure message so the failing row is named. FoldersTest holds HOME at /home/u, and
 * per-row ScopedEnv objects set or clear the folder variables.
 */
#include <gtest/gtest.h>

#include "internal/platform/path.h"
#include "internal/session/patterns.h"
#include "internal/session/session.h"
#include "internal/session/test_util.h"
#include "internal/session/util.h"

namespace ploven::session {
namespace {

using test::ScopedEnv;

// Each non-alphanumeric character becomes one dash, so a valid multi-byte sequence gives a single
// dash while malformed bytes count one each: the cut sequence \xE2\x82 has two bytes and gives two
// dashes.
TEST(EncodeCwd, ReplacesEveryCharacterThatIsNotAnAsciiLetterOrDigit) {
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"C:\\Users\\me\\my proj", "C--Users-me-my-proj"},
      {"/home/a.b/c_d", "-home-a-b-c-d"},
      {"caf\xC3\xA9", "caf-"},        // two-byte character: one dash
      {"a  b", "a--b"},               // runs are not collapsed
      {"x\xF0\x9F\x98\x80y", "x-y"},  // four-byte character
      {"a\xFF"
       "b",
       "a-b"},                  // invalid byte: one dash
      {"\xE2\x82", "--"},       // cut sequence: one per byte
      {"\xED\xA0\x80", "---"},  // encoded surrogate is invalid
      {"AbZz09", "AbZz09"},     // case kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeCwd(c.in), c.want) << c.in;
}

class FoldersTest : public ::testing::Test {
 protected:
  ScopedEnv home_{"HOME", "/home/u"};
};

// Unset or empty falls back to HOME. A leading ~/ goes through expand, which cleans the path, so
// ~/cc/../dd/ gives /home/u/dd. Any other value is kept as the home as it is, but the joined
// projects path is cleaned, so /x//y/ gives /x/y/projects.
TEST_F(FoldersTest, ClaudeHomeFromEnvironment) {
  const struct {
    std::optional<std::string> env;
    std::string home, projects;
  } cases[] = {
      {std::nullopt, "/home/u/.claude", "/home/u/.claude/projects"},
      {"", "/home/u/.claude", "/home/u/.claude/projects"},  // empty counts as unset
      {"~/cc", "/home/u/cc", "/home/u/cc/projects"},
      {"~/cc/../dd/", "/home/u/dd", "/home/u/dd/projects"},  // expanded paths are cleaned
      {"D:/cc/", "D:/cc/", "D:/cc/projects"},                // otherwise kept as is
      {"/x//y/", "/x//y/", "/x/y/projects"},
      {"~", "~", "~/projects"},  // only "~/" is expanded
      {"~\\cc", "~\\cc", "~\\cc/projects"},
  };
  for (const auto& c : cases) {
    // Scoped to one iteration so each row's setting is undone before the next; nullopt leaves the
    // variable unset.
    ScopedEnv env("CLAUDE_CONFIG_DIR", c.env);
    EXPECT_EQ(ClaudeHome(), c.home) << c.env.value_or("<unset>");
    EXPECT_EQ(ProjectsDir(), c.projects) << c.env.value_or("<unset>");
  }
}

TEST_F(FoldersTest, CodexHomeFromEnvironment) {
  const struct {
    std::optional<std::string> env;
    std::string home, sessions;
  } cases[] = {
      {std::nullopt, "/home/u/.codex", "/home/u/.codex/sessions"},
      {"", "/home/u/.codex", "/home/u/.codex/sessions"},
      {"~/cx", "/home/u/cx", "/home/u/cx/sessions"},
      {"/srv/codex/", "/srv/codex/", "/srv/codex/sessions"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("CODEX_HOME", c.env);
    EXPECT_EQ(CodexHome(), c.home) << c.env.value_or("<unset>");
    EXPECT_EQ(CodexSessionsDir(), c.sessions) << c.env.value_or("<unset>");
  }
}

// /work/my app becomes -work-my-app, with both slashes and the space turned into dashes.
TEST_F(FoldersTest, ProjectFolderForJoinsTheEncodedDirectory) {
  ScopedEnv env("CLAUDE_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(ProjectFolderFor("/work/my app"), "/home/u/.claude/projects/-work-my-app");
}

// ~/ alone gives /h with no trailing slash because the join cleans the result.
TEST(Expand, OnlyALeadingTildeSlash) {
  ScopedEnv home("HOME", "/h");
  EXPECT_EQ(expand("~/a/b"), "/h/a/b");
  EXPECT_EQ(expand("~/"), "/h");
  EXPECT_EQ(expand("a/~/b"), "a/~/b");
  EXPECT_EQ(expand("~user/x"), "~user/x");
}

// A trailing slash on the base does not matter. Any result starting with .. is refused, which also
// drops the file ..s.jsonl even though it sits inside /c.
TEST(RelTo, EmptyOutsideTheBase) {
  const struct {
    std::string_view path, base, want;
  } cases[] = {
      {"/c/projects/p/s.jsonl", "/c", "projects/p/s.jsonl"},
      {"/c/projects/p/s.jsonl", "/c/", "projects/p/s.jsonl"},
      {"/other/s.jsonl", "/c", ""},
      {"/c/..s.jsonl", "/c", ""},  // begins with "..", even though inside
      {"rel/s.jsonl", "/c", ""},   // no relative path between these
  };
  for (const auto& c : cases) EXPECT_EQ(relTo(c.path, c.base), c.want) << c.path;
}

// Length is counted in code points, not bytes: three two-byte characters cut to 2 keep four bytes.
TEST(Truncate, CountsCodePointsAndAppendsNothing) {
  const std::string a80(80, 'a');
  const std::string e3 = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three two-byte characters
  const struct {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      {a80, 80, a80},
      {a80 + "b", 80, a80},
      {e3, 2, "\xC3\xA9\xC3\xA9"},
      {"\xFF\xFEz", 2, "\xFF\xFE"},  // each invalid byte is one character
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate(c.in, c.n), c.want) << c.in;
}

// One value of each kind shows that only strings are returned. With duplicate keys the last member
// wins, so e ends as a number and gives empty.
TEST(GetStr, OnlyAStringUnderTheExactKey) {
  Result<json::Value> v = json::Decode(
      R"({"n":3,"s":"x","z":null,"l":["a"],"d":"first","d":"last","e":"x","e":1,"Cwd":"c"})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(getStr(&*v, "n"), "");
  EXPECT_EQ(getStr(&*v, "s"), "x");
  EXPECT_EQ(getStr(&*v, "z"), "");
  EXPECT_EQ(getStr(&*v, "l"), "");
  EXPECT_EQ(getStr(&*v, "d"), "last");
  EXPECT_EQ(getStr(&*v, "e"), "");    // the last duplicate decides
  EXPECT_EQ(getStr(&*v, "cwd"), "");  // no case folding
  EXPECT_EQ(getStr(&*v, "missing"), "");
  EXPECT_EQ(getStr(nullptr, "s"), "");
}

// In the third row the nine-letter first group fails at its ninth character, yet a match still
// starts one character later, so the scan does not skip past a failed candidate.
TEST(Patterns, FindUUIDTakesTheLeftmostMatch) {
  const struct {
    std::string_view in;
    std::optional<std::string_view> want;
  } cases[] = {
      {"rollout-2025-05-07-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl",
       "5973b6c0-94b8-487b-a530-2aeb6098ae0e"},
      {"rollout-2025-05-07T10-11-12-7F3E2A91-5C4B-4D8E-A1F0-3B6C9D2E8F47.jsonl",
       "7F3E2A91-5C4B-4D8E-A1F0-3B6C9D2E8F47"},
      // A candidate failing late does not hide one starting inside it.
      {"aaaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa", "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa"},
      {"11111111-1111-1111-1111-111111111111-22222222-2222-2222-2222-222222222222",
       "11111111-1111-1111-1111-111111111111"},
      {"5973b6c0-94b8-487b-a530-2aeb6098ae0", std::nullopt},  // one digit short
      {"5973b6c0-94b8-487b-a530_2aeb6098ae0e", std::nullopt},
      {"g973b6c0-94b8-487b-a530-2aeb6098ae0e", std::nullopt},
      {"rollout-test.jsonl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findUUID(c.in), c.want) << c.in;
}

// The text between the first <cwd> and the first </cwd> after it is returned untrimmed; an inner
// <cwd> is content, and tag names are case-sensitive.
TEST(Patterns, FindCwdTagSpansLinesAndStopsAtTheFirstClose) {
  const struct {
    std::string_view in;
    std::optional<std::string_view> want;
  } cases[] = {
      {"<env>\n  <cwd>/a/b</cwd>\n</env>", "/a/b"},
      {"<cwd>\n/a\n</cwd>", "\n/a\n"},
      {"<cwd></cwd>", ""},
      {"<cwd>a</cwd><cwd>b</cwd>", "a"},
      {"<cwd>a<cwd>b</cwd>", "a<cwd>b"},
      {"</cwd><cwd>a", std::nullopt},
      {"<CWD>a</CWD>", std::nullopt},
      {"no tag", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findCwdTag(c.in), c.want) << c.in;
}

// The ASCII neighbours of the letter and digit ranges, and non-ASCII code points, all count as
// non-alphanumeric.
TEST(Patterns, NonAlnum) {
  for (char32_t c : {U'a', U'z', U'A', U'Z', U'0', U'9'}) EXPECT_FALSE(isNonAlnum(c));
  for (char32_t c : {U'-', U'_', U' ', U'/', U'\u00e9', U'\ufffd', U'`', U'{', U'@', U'['}) {
    EXPECT_TRUE(isNonAlnum(c));
  }
}

}  // namespace
}  // namespace ploven::session
