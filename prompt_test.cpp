/*
 * Tests the console prompts by pointing stdin at a temporary file and capturing what writeOut
 * produces. It checks answers, the question text, line limits, hidden input on a console from
 * runOnConsole, and the choice of target directory. Feed starts fresh input and a new capture, and
 * Shown ends that capture, so the two alternate within a test.
 */
#include "prompt.h"

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "output.h"
#include "test_console.h"
#include "testing/process.h"

namespace ploven {
namespace {

// Standard input from a file holding `input`; standard output captured.
class PromptTest : public ::testing::Test {
 protected:
  // emplace destroys any live capture first, so its destructor restores the previous target before
  // the new one registers itself.
  void Feed(const std::string& input) {
    std::string file = dir_.Sub("stdin");
    ASSERT_TRUE(platform::WriteFile(file, input, 0600).ok());
    ASSERT_NE(std::freopen(file.c_str(), "r", stdin), nullptr);
    capture_.emplace();
  }
  std::string Shown() {
    std::string out = capture_->out();
    capture_.reset();
    return out;
  }
  // Without this, stdin would stay on the deleted test file; /dev/null gives later tests end of
  // input.
  void TearDown() override { std::freopen("/dev/null", "r", stdin); }

  ploven::testing::TempDir dir_;
  std::optional<CaptureOutput> capture_;
};

TEST_F(PromptTest, QuestionFormat) {
  Feed("x\ny\n");
  EXPECT_EQ(prompt("Relay server URL", "https://a"), "x");
  EXPECT_EQ(prompt("Auth token", ""), "y");
  EXPECT_EQ(Shown(), "Relay server URL [https://a]: Auth token: ");
}

TEST_F(PromptTest, Answers) {
  struct Case {
    std::string name, input, def, want;
  };
  // kMaxLine counts the line feed, so 65535 bytes plus the feed is accepted, while 65536 plus the
  // feed is refused and gives the default.
  const std::string over(65536, 'a');   // 65537 bytes with its line feed
  const std::string limit(65535, 'b');  // exactly 64 KiB with its line feed
  const Case cases[] = {
      {"plain", "abc\n", "d", "abc"},
      {"crlf", "abc\r\n", "d", "abc"},
      {"trimmed", " \t abc  \r\n", "d", "abc"},
      {"unicode space trimmed", "\u3000abc\u00a0\n", "d", "abc"},
      {"only spaces", "    \n", "d", "d"},
      {"only spaces no default", "   \r\n", "", ""},
      {"empty line", "\n", "d", "d"},
      {"last line without line feed", "abc", "d", "abc"},
      {"end of input", "", "d", "d"},
      {"end of input no default", "", "", ""},
      {"line at the limit", limit + "\n", "d", limit},
      {"line over the limit", over + "\n", "d", "d"},
      {"line over the limit with cr", std::string(65535, 'a') + "\r\n", "d", "d"},
      {"last line over the limit", over, "d", "d"},
  };
  // The CR row shows the limit applies before the trailing CR is dropped: 65535 bytes, then CR,
  // reaches the limit and is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feed(c.input);
    EXPECT_EQ(prompt("Q", c.def), c.want);
    Shown();
  }
}

// Several questions over one piped input each take exactly their own line,
// also after a line too long to accept.
TEST_F(PromptTest, SuccessiveQuestionsShareInput) {
  // The 70000-byte line is refused and its rest is skipped. So B gets its default, C reads the
  // empty line, D reads the final line without a feed, and E meets end of input.
  Feed("first\r\n" + std::string(70000, 'x') + "\n\nlast");
  EXPECT_EQ(prompt("A", ""), "first");
  EXPECT_EQ(prompt("B", "keep"), "keep");
  EXPECT_EQ(prompt("C", "empty"), "empty");
  EXPECT_EQ(prompt("D", ""), "last");
  EXPECT_EQ(prompt("E", "eof"), "eof");
  Shown();
}

// stdin is a file here, so the no-echo read fails, yet the newline still follows the question.
TEST_F(PromptTest, HiddenWithoutConsoleFailsAfterNewline) {
  Feed("secret\n");
  Result<std::string> got = promptHidden("Passphrase");
  EXPECT_EQ(Shown(), "Passphrase: \n");
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(got.error().message().empty());
}

TEST(PromptHiddenTest, NoEchoOnTerminal) {
  testconsole::ConsoleRun run = testconsole::runOnConsole(
      [] {
        Result<std::string> got = promptHidden("Passphrase");
        return got.ok() ? "ok:" + *got : "error:" + got.error().message();
      },
      "  s3cret word ");
  // What the console shows ends in CR LF, and the spaces around the typed text are trimmed.
  EXPECT_TRUE(run.typed);
  // The question, then only the newline: the secret is not echoed.
  EXPECT_EQ(run.shown, "Passphrase: \r\n");
  EXPECT_EQ(run.report, "ok:s3cret word");
}

// The expected values are built with path::Join, so the cleaning of // and .. is compared rather
// than spelled out.
TEST(ExpandUserTest, Cases) {
  const std::string home = platform::HomeDir();
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"~/x", path::Join({home, "x"})},
      {"~/a//b/../c/", path::Join({home, "a/c"})},
      {"~/", path::Join({home, ""})},
      {"~", "~"},
      {"~user/x", "~user/x"},
      {"~\\x", "~\\x"},
      {"/abs/~/x", "/abs/~/x"},
      {"rel/x", "rel/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expandUser(c.in), c.want) << c.in;
}

// An explicit directory is made absolute against the current directory and always remaps. The
// recorded cwd is used only with original set and a non-empty value, and it is the one case
// without remap.
TEST(TargetCwdTest, Rules) {
  Result<std::string> cwd = platform::CurrentDir();
  ASSERT_TRUE(cwd.ok());
  session::Meta recorded;
  recorded.Cwd = "/recorded/dir";
  session::Meta none;

  struct Case {
    std::string name, dir;
    bool original;
    const session::Meta* meta;
    std::string want_dir;
    bool want_remap;
  };
  const Case cases[] = {
      {"explicit absolute", "/x/y/../z", false, &recorded, "/x/z", true},
      {"explicit relative wins over flag", "sub/d", true, &recorded, path::Join({*cwd, "sub/d"}),
       true},
      {"explicit under home", "~/w", true, &recorded, path::Join({platform::HomeDir(), "w"}), true},
      {"original", "", true, &recorded, "/recorded/dir", false},
      {"original without recorded cwd", "", true, &none, *cwd, true},
      {"current directory", "", false, &recorded, *cwd, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target got = targetCwd(c.dir, c.original, *c.meta);
    EXPECT_EQ(got.dir, c.want_dir);
    EXPECT_EQ(got.remap, c.want_remap);
  }
}

}  // namespace
}  // namespace ploven
