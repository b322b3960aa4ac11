/*
 * Tests for IterSessions build a temporary tree that CLAUDE_CONFIG_DIR and CODEX_HOME point into.
 * They check which transcript files are listed and in what order. QuickID and Parse are then
 * checked against file names and source strings alone. Each fixture test starts from an empty
 * temporary folder, so a store exists only once a test writes into it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/session/session.h"
#include "internal/session/test_util.h"
#include "testing/process.h"

namespace ploven::session {
namespace {

using test::ScopedEnv;
using test::WriteFile;

// Members are built in declaration order, so dir_ exists before the ScopedEnv members read its
// paths. They are destroyed in reverse order, so the variables are restored before dir_ goes away.
class Enumerate : public ::testing::Test {
 protected:
  std::string claude(const std::string& rel) { return dir_.Sub("claude/projects/" + rel); }
  std::string codex(const std::string& rel) { return dir_.Sub("codex/sessions/" + rel); }

  ploven::testing::TempDir dir_;
  ScopedEnv claude_env_{"CLAUDE_CONFIG_DIR", dir_.Sub("claude")};
  ScopedEnv codex_env_{"CODEX_HOME", dir_.Sub("codex")};
};

// The fresh temporary folder holds neither store, so both appenders return early.
TEST_F(Enumerate, NothingWhenNeitherStoreExists) { EXPECT_EQ(IterSessions().size(), 0u); }

// The expected list puts "B-proj" before "a-proj" because byte order sorts uppercase first.
// ".h.jsonl" is kept. "X.JSONL", "notes.txt", "sub/deep.jsonl", the top-level "x.jsonl", the
// "empty" folder and the "linked" link are all left out.
TEST_F(Enumerate, ClaudeProjectsInByteOrderAndOnlyOneLevelDeep) {
  for (const char* rel :
       {"a-proj/2.jsonl", "a-proj/1.jsonl", "B-proj/z.jsonl", "a-proj/.h.jsonl", "a-proj/X.JSONL",
        "a-proj/notes.txt", "a-proj/sub/deep.jsonl", "x.jsonl", "empty/.keep"}) {
    WriteFile(claude(rel), "{}");
  }
  // A link to a project folder is not a project folder.
  std::filesystem::create_directory_symlink(claude("a-proj"), claude("linked"));
  const std::vector<SessionFile> want = {
      {"claude", claude("B-proj/z.jsonl")},
      {"claude", claude("a-proj/.h.jsonl")},
      {"claude", claude("a-proj/1.jsonl")},
      {"claude", claude("a-proj/2.jsonl")},
  };
  EXPECT_EQ(IterSessions(), want);
}

// The folder named "rollout-dir.jsonl" is not listed, but the file inside it is.
// "Rollout-a.jsonl", ".json" and "notes.jsonl" fail the name test, and the file behind the
// "linked" link is not expected.
TEST_F(Enumerate, CodexAtAnyDepthSortedByFullPath) {
  for (const char* rel : {"2025/05/07/rollout-b.jsonl", "rollout-z.jsonl", "2024/rollout-a.jsonl",
                          "2025/05/rollout-a.json", "2025/Rollout-a.jsonl", "2025/notes.jsonl",
                          "2025/rollout-dir.jsonl/rollout-inner.jsonl"}) {
    WriteFile(codex(rel), "{}");
  }
  ploven::testing::TempDir outside;
  WriteFile(outside.Sub("rollout-out.jsonl"), "{}");
  std::filesystem::create_directory_symlink(outside.path(), codex("linked"));
  const std::vector<SessionFile> want = {
      {"codex", codex("2024/rollout-a.jsonl")},
      {"codex", codex("2025/05/07/rollout-b.jsonl")},
      {"codex", codex("2025/rollout-dir.jsonl/rollout-inner.jsonl")},
      {"codex", codex("rollout-z.jsonl")},
  };
  EXPECT_EQ(IterSessions(), want);
}

// Stat succeeds on the file but is_dir is false, so appendCodex returns before walking.
TEST_F(Enumerate, SessionsPathThatIsAFile) {
  WriteFile(dir_.Sub("codex/sessions"), "not a folder");
  EXPECT_EQ(IterSessions().size(), 0u);
}

// By path "0-codex" would sort ahead of "claude", yet Claude entries still come first, because
// each appender sorts only its own block.
TEST_F(Enumerate, ClaudeBeforeCodexWhateverThePaths) {
  ScopedEnv codex_env("CODEX_HOME", dir_.Sub("0-codex"));
  WriteFile(dir_.Sub("0-codex/sessions/rollout-1.jsonl"), "{}");
  WriteFile(claude("p/s.jsonl"), "{}");
  const std::vector<SessionFile> want = {
      {"claude", claude("p/s.jsonl")},
      {"codex", dir_.Sub("0-codex/sessions/rollout-1.jsonl")},
  };
  EXPECT_EQ(IterSessions(), want);
}

// Only the exact source "codex" takes the UUID, and only from the base name, so a UUID in a folder
// is ignored. "CODEX" and "claude" keep the stem. Only one lowercase ".jsonl" is stripped.
TEST(QuickID, FromTheFileNameAlone) {
  const struct {
    std::string_view source, path, want;
  } cases[] = {
      {"codex", "/s/2025/rollout-2025-05-07-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl",
       "5973b6c0-94b8-487b-a530-2aeb6098ae0e"},
      {"codex", "/s/rollout-abc.jsonl", "rollout-abc"},
      {"codex", "/s/5973b6c0-94b8-487b-a530-2aeb6098ae0e/rollout-abc.jsonl", "rollout-abc"},
      {"claude", "/p/x/pre-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl",
       "pre-5973b6c0-94b8-487b-a530-2aeb6098ae0e"},
      {"CODEX", "/p/rollout-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl",
       "rollout-5973b6c0-94b8-487b-a530-2aeb6098ae0e"},
      {"claude", "/p/x/s.JSONL", "s.JSONL"},
      {"claude", "/p/x/s.jsonl.jsonl", "s.jsonl"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuickID(c.source, c.path), c.want) << c.path;
}

// The same line is read by both readers: only "codex" counts it as one message. Any other source,
// including "" and "CODEX", counts zero and uses the stem as the id.
TEST_F(Enumerate, ParsePicksTheReaderBySource) {
  const std::string p = dir_.Sub("rollout-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
  WriteFile(p, R"({"type":"message","role":"user","content":"x"})");
  const Meta codex = Parse("codex", p);
  EXPECT_EQ(codex.Source, "codex");
  EXPECT_EQ(codex.SessionID, "5973b6c0-94b8-487b-a530-2aeb6098ae0e");
  EXPECT_EQ(codex.MessageCount, 1);
  for (std::string_view source : {"claude", "CODEX", ""}) {
    const Meta m = Parse(source, p);
    EXPECT_EQ(m.Source, "claude") << source;
    EXPECT_EQ(m.SessionID, "rollout-5973b6c0-94b8-487b-a530-2aeb6098ae0e") << source;
    EXPECT_EQ(m.MessageCount, 0) << source;
  }
}

}  // namespace
}  // namespace ploven::session
