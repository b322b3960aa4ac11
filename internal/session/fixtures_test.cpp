// The sample transcripts under testdata/, summarised whole.
#include <gtest/gtest.h>

#include "internal/session/readers.h"
#include "internal/session/test_util.h"

namespace ploven::session {
namespace {

using test::ScopedEnv;
using test::Testdata;

// Every test runs once per LineDecoding value, so the simdjson, repair and skim paths must give
// the same Meta as json::Decode alone.
class Fixtures : public ::testing::TestWithParam<LineDecoding> {
 protected:
  // The agents' homes are testdata/ itself, so RelPath starts with the
  // fixture folder.
  ScopedEnv claude_{"CLAUDE_CONFIG_DIR", Testdata("")};
  ScopedEnv codex_{"CODEX_HOME", Testdata("")};
};

// The name generator maps kFast to "Fast" and anything else to "Full". Only two values are
// instantiated, so the names stay distinct.
INSTANTIATE_TEST_SUITE_P(Decoding, Fixtures,
                         ::testing::Values(LineDecoding::kFast, LineDecoding::kFullOnly),
                         [](const auto& info) {
                           return info.param == LineDecoding::kFast ? "Fast" : "Full";
                         });

// The expected Cwd "/home/dev/work/acme_api.v2" is not the folder name decoded. In
// "-home-dev-work-acme-api-v2", "/", "_" and "." all appear as "-", so Cwd must come from the
// transcript itself.
TEST_P(Fixtures, ClaudeSession) {
  const std::string rel =
      "claude/-home-dev-work-acme-api-v2/5d0c3b7e-9a41-4f2e-b8c6-2e7a1f94d0c5.jsonl";
  Meta want;
  want.SessionID = "5d0c3b7e-9a41-4f2e-b8c6-2e7a1f94d0c5";
  want.Source = "claude";
  want.Path = Testdata(rel);
  want.RelPath = rel;
  want.Cwd = "/home/dev/work/acme_api.v2";
  want.Title = "Add cursor pagination to orders API";
  want.GitBranch = "feature/orders-pagination";
  want.Version = "2.0.37";
  // 7 user lines (the one with lone surrogates included), 10 assistant lines.
  want.MessageCount = 17;
  want.FirstPrompt =
      "Add cursor-based pagination to the GET /orders endpoint and update the tests.";
  want.LastTimestamp = "2025-11-03T09:16:12.470Z";
  want.Size = 15258;
  want.EncodedFolder = "-home-dev-work-acme-api-v2";
  EXPECT_EQ(parseClaude(Testdata(rel), GetParam()), want);
}

// The expected Title stops at "0.30000" while FirstPrompt runs on to "0.30000000000000004.". The
// title is therefore a shortened form of the first prompt, not a copy.
TEST_P(Fixtures, CodexEnvelopedRollout) {
  const std::string rel =
      "codex/2025/05/07/rollout-2025-05-07T10-11-12-7f3e2a91-5c4b-4d8e-a1f0-3b6c9d2e8f47.jsonl";
  Meta want;
  want.SessionID = "7f3e2a91-5c4b-4d8e-a1f0-3b6c9d2e8f47";
  want.Source = "codex";
  want.Path = Testdata(rel);
  want.RelPath = rel;
  want.Cwd = "/home/dev/src/ledger-svc";
  want.Title = "Fix the rounding bug in invoice totals: 0.1 + 0.2 should total 0.30, not 0.30000";
  want.GitBranch = "fix/invoice-rounding";
  want.Version = "0.46.0";
  // Codex writes each message both as a response item and as an event, and only the response items
  // are expected to count.
  want.MessageCount = 6;  // 4 user, 2 assistant response items; event copies not
  want.FirstPrompt =
      "Fix the rounding bug in invoice totals: 0.1 + 0.2 should total 0.30, not "
      "0.30000000000000004.";
  want.LastTimestamp = "2025-05-07T08:13:11.530Z";
  want.Size = 7766;
  EXPECT_EQ(parseCodex(Testdata(rel), GetParam()), want);
}

// In this older flat layout no Version is expected, so the field keeps its default. The id is
// still the UUID found after "rollout-legacy-".
TEST_P(Fixtures, CodexFlatRollout) {
  const std::string rel = "codex/rollout-legacy-c4b1e8d2-6f3a-4c97-8e25-1a0d9b7c3f68.jsonl";
  Meta want;
  want.SessionID = "c4b1e8d2-6f3a-4c97-8e25-1a0d9b7c3f68";
  want.Source = "codex";
  want.Path = Testdata(rel);
  want.RelPath = rel;
  want.Cwd = "/Users/sam/projects/dotfiles";
  want.Title = "Why does my zsh prompt take two seconds to appear?";
  want.GitBranch = "main";
  want.MessageCount = 6;
  want.FirstPrompt = "Why does my zsh prompt take two seconds to appear?";
  want.LastTimestamp = "2025-07-14T16:02:09.114Z";
  want.Size = 2401;
  EXPECT_EQ(parseCodex(Testdata(rel), GetParam()), want);
}

}  // namespace
}  // namespace ploven::session
