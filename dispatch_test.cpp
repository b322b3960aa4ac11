/*
 * Tests Dispatch against a two-entry fake table whose commands record each call and print a line,
 * so argument passing and output order can be checked without real commands. It also checks the
 * real table's words and function pointers, in order.
 */
#include "dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "usage.h"

namespace ploven {
namespace {

using Args = std::vector<std::string>;
using CommandPtr = Status (*)(const Args&);

// A table of two recording commands: "ok" prints and succeeds, "fail"
// prints and returns an error.
struct FakeCommands {
  // The command word and arguments of each call, in call order.
  std::vector<std::pair<std::string, Args>> calls;
  std::vector<CommandEntry> table{
      {"ok",
       [this](const Args& a) {
         calls.emplace_back("ok", a);
         writeOut("ran ok\n");
         return Ok();
       }},
      {"fail",
       [this](const Args& a) {
         calls.emplace_back("fail", a);
         writeOut("partial\n");
         // Wrap joins the two messages as "fetch: boom", which is the text checked below.
         return Status(Error::Wrap("fetch", Error("boom")));
       }},
  };
};

struct DispatchCase {
  Args args;
  int status;
  std::string out;
  std::string err;
};

TEST(DispatchTest, WordsWithoutCommands) {
  const std::string usage(kUsageText);
  // Only the first word decides help or version, and later words are ignored. Matching is exact,
  // so HELP, -help and -version are unknown words.
  const DispatchCase cases[] = {
      {{}, 1, usage, ""},
      {{"help"}, 0, usage, ""},
      {{"-h", "push"}, 0, usage, ""},
      {{"--help", "--bogus"}, 0, usage, ""},
      {{"version", "extra", "args"}, 0, "ploven 0.2.0\n", ""},
      {{"-v"}, 0, "ploven 0.2.0\n", ""},
      {{"--version"}, 0, "ploven 0.2.0\n", ""},
      {{"HELP"}, 1, usage, "unknown command \"HELP\"\n\n"},
      {{"-help"}, 1, usage, "unknown command \"-help\"\n\n"},
      {{"-version"}, 1, usage, "unknown command \"-version\"\n\n"},
      {{"OK"}, 1, usage, "unknown command \"OK\"\n\n"},
      {{""}, 1, usage, "unknown command \"\"\n\n"},
      {{"a\tb\xff"}, 1, usage, "unknown command \"a\\tb\\xff\"\n\n"},
  };
  for (const DispatchCase& c : cases) {
    FakeCommands fake;
    CaptureOutput capture;
    EXPECT_EQ(Dispatch(c.args, fake.table), c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(capture.out(), c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(capture.err(), c.err) << ::testing::PrintToString(c.args);
    EXPECT_TRUE(fake.calls.empty()) << ::testing::PrintToString(c.args);
  }
}

TEST(DispatchTest, RunsCommandWithRemainingArguments) {
  FakeCommands fake;
  CaptureOutput capture;
  // A "help" after the command word is an ordinary argument, and the empty string is kept.
  EXPECT_EQ(Dispatch({"ok", "-x", "", "help"}, fake.table), 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].first, "ok");
  EXPECT_EQ(fake.calls[0].second, (Args{"-x", "", "help"}));
  EXPECT_EQ(capture.out(), "ran ok\n");
  EXPECT_EQ(capture.err(), "");
}

TEST(DispatchTest, CommandErrorBecomesErrorLineAndStatusOne) {
  FakeCommands fake;
  CaptureOutput capture;
  EXPECT_EQ(Dispatch({"fail"}, fake.table), 1);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].second, Args{});
  // The command's partial output stays on standard output, and the error line goes to standard
  // error.
  EXPECT_EQ(capture.out(), "partial\n");
  EXPECT_EQ(capture.err(), "error: fetch: boom\n");
}

TEST(DispatchTest, CommandTableNamesEveryWord) {
  const std::pair<std::string, CommandPtr> want[] = {
      {"init", cmdInit},     {"status", cmdStatus}, {"push", cmdPush},      {"sync", cmdSync},
      {"ls", cmdLs},         {"search", cmdSearch}, {"pull", cmdPull},      {"resume", cmdResume},
      {"delete", cmdDelete}, {"update", cmdUpdate}, {"upgrade", cmdUpdate},
  };
  const std::vector<CommandEntry>& table = commandTable();
  ASSERT_EQ(table.size(), std::size(want));
  for (size_t i = 0; i < table.size(); i++) {
    EXPECT_EQ(table[i].word, want[i].first);
    // target<CommandPtr> is non-null only when the std::function holds a plain function pointer,
    // which lets the test compare it with the expected command.
    const CommandPtr* fn = table[i].run.target<CommandPtr>();
    ASSERT_NE(fn, nullptr) << want[i].first;
    EXPECT_EQ(*fn, want[i].second) << want[i].first;
  }
}

}  // namespace
}  // namespace ploven
