/*
 * Checks splitArgs against a table of argument lists, then drives a FlagSet shaped like a
 * command's: a text flag, a number flag, a long boolean and a one-letter boolean. The parse tables
 * are run twice over: once for forms that parse cleanly, where nothing may be written, and once
 * for problems, where the output must be the report line followed by the exact help text. Each
 * case builds a fresh TestFlags, so values, output and leftover arguments cannot leak from one
 * case into the next. The last tests cover the help layout, the default output to standard error,
 * and references that stay valid after a move.
 */
#include "flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output.h"

namespace ploven {
namespace {

using Args = std::vector<std::string>;

// One splitArgs case: the input, then the expected flag and positional lists in their original
// order.
struct SplitCase {
  Args in;
  Args flags;
  Args positionals;
};

TEST(SplitArgsTest, SeparatesFlagsFromPositionals) {
  // Notable rows: "--" is an ordinary flag here, so "-y" after it is a flag too; "---cwd" strips
  // to "cwd" and takes "D"; "-cwdx" and "--=cwd" are not value flags; "" is positional.
  const SplitCase cases[] = {
      {{}, {}, {}},
      {{"abc", "--cwd", "D"}, {"--cwd", "D"}, {"abc"}},
      {{"--cwd", "D", "abc"}, {"--cwd", "D"}, {"abc"}},
      // The value after a value flag goes with it whatever it looks like.
      {{"abc", "--cwd", "-x", "-y"}, {"--cwd", "-x", "-y"}, {"abc"}},
      {{"--cwd=D", "abc"}, {"--cwd=D"}, {"abc"}},
      {{"--cwd"}, {"--cwd"}, {}},
      {{"-", "abc"}, {"-"}, {"abc"}},
      {{"--", "-y", "abc"}, {"--", "-y"}, {"abc"}},
      {{"---cwd", "D"}, {"---cwd", "D"}, {}},
      // A value flag is known here whether or not the command defines it.
      {{"--server", "X", "abc"}, {"--server", "X"}, {"abc"}},
      {{"-s", "a", "-t", "b", "-interval", "3", "-token", "c", "x"},
       {"-s", "a", "-t", "b", "-interval", "3", "-token", "c"},
       {"x"}},
      {{"-y", "abc"}, {"-y"}, {"abc"}},
      {{"-cwdx", "abc"}, {"-cwdx"}, {"abc"}},
      {{"--=cwd", "abc"}, {"--=cwd"}, {"abc"}},
      {{"", "abc"}, {}, {"", "abc"}},
      {{"a", "-y", "b", "--original", "c"}, {"-y", "--original"}, {"a", "b", "c"}},
  };
  for (const SplitCase& c : cases) {
    const ArgSplit got = splitArgs(c.in);
    EXPECT_EQ(got.flags, c.flags) << ::testing::PrintToString(c.in);
    EXPECT_EQ(got.positionals, c.positionals) << ::testing::PrintToString(c.in);
  }
}

// The flag set of the parse tests: one flag of each kind plus a one-letter
// boolean, the shapes every command's flags take.
struct TestFlags {
  // fs is declared first, so it exists when the reference members below are bound to the values
  // its calls return.
  FlagSet fs{"pull"};
  std::string& cwd = fs.String("cwd", "", "Target dir (default: current)");
  double& interval = fs.Float("interval", 3, "Seconds between scans");
  bool& original = fs.Bool("original", false, "Restore into the session's original path");
  bool& y = fs.Bool("y", false, "Skip the confirmation");
  // Collects everything the flag set writes. The lambda captures this, so the object must stay
  // where it was constructed, which is why each test builds it in place.
  std::string out;

  TestFlags() {
    fs.SetOutput([this](std::string_view s) { out.append(s); });
  }
};

// Entries sort by name; only "-y" fits on one line; only interval shows a default, because cwd's
// default "" and the booleans' false are the zero values.
constexpr char kTestHelp[] =
    "Usage of pull:\n"
    "  -cwd string\n"
    "    \tTarget dir (default: current)\n"
    "  -interval float\n"
    "    \tSeconds between scans (default 3)\n"
    "  -original\n"
    "    \tRestore into the session's original path\n"
    "  -y\tSkip the confirmation\n";

struct ParseCase {
  Args args;
  // message is "" when nothing is reported, and rest is the expected Args() after parsing.
  std::string message;  // the report line; "" for none
  std::string cwd;
  double interval;
  bool original;
  bool y;
  Args rest;
};

TEST(FlagSetTest, ParsesAcceptedForms) {
  const ParseCase cases[] = {
      {{}, "", "", 3, false, false, {}},
      {{"--cwd", "D"}, "", "D", 3, false, false, {}},
      {{"-cwd=D"}, "", "D", 3, false, false, {}},
      {{"--cwd=a=b"}, "", "a=b", 3, false, false, {}},
      {{"--cwd="}, "", "", 3, false, false, {}},
      {{"--cwd", "-y"}, "", "-y", 3, false, false, {}},
      {{"--cwd", ""}, "", "", 3, false, false, {}},
      {{"-interval", "2.5", "-y"}, "", "", 2.5, false, true, {}},
      {{"--interval=-1"}, "", "", -1, false, false, {}},
      {{"--interval", "1e3"}, "", "", 1000, false, false, {}},
      {{"-original", "-y"}, "", "", 3, true, true, {}},
      // A boolean never takes the next argument; parsing stops at it.
      {{"-original", "false", "-y"}, "", "", 3, true, false, {"false", "-y"}},
      {{"-original=false"}, "", "", 3, false, false, {}},
      {{"-y", "abc", "-original"}, "", "", 3, false, true, {"abc", "-original"}},
      {{"-", "-y"}, "", "", 3, false, false, {"-", "-y"}},
      {{"", "-y"}, "", "", 3, false, false, {"", "-y"}},
      {{"--", "-y", "abc"}, "", "", 3, false, false, {"-y", "abc"}},
      {{"-y", "--", "--"}, "", "", 3, false, true, {"--"}},
  };
  // Every case here must succeed without writing anything, and must leave exactly the listed
  // values and leftover arguments.
  for (const ParseCase& c : cases) {
    TestFlags f;
    const Status st = f.fs.Parse(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_TRUE(st.ok()) << label;
    EXPECT_EQ(f.out, "") << label;
    EXPECT_EQ(f.cwd, c.cwd) << label;
    EXPECT_EQ(f.interval, c.interval) << label;
    EXPECT_EQ(f.original, c.original) << label;
    EXPECT_EQ(f.y, c.y) << label;
    EXPECT_EQ(f.fs.Args(), c.rest) << label;
  }
}

TEST(FlagSetTest, BooleanValues) {
  for (const char* v : {"1", "t", "T", "TRUE", "true", "True"}) {
    TestFlags f;
    EXPECT_TRUE(f.fs.Parse({std::string("-original=") + v}).ok());
    EXPECT_TRUE(f.original) << v;
  }
  for (const char* v : {"0", "f", "F", "FALSE", "false", "False"}) {
    TestFlags f;
    // -original is set first, so each false spelling must actively clear it rather than leave the
    // default standing.
    EXPECT_TRUE(f.fs.Parse({"-original", std::string("-original=") + v}).ok());
    EXPECT_FALSE(f.original) << v;
  }
}

// The report line of each problem; the flag help follows it, and parsing
// stops there. A bad value leaves its flag as it was.
TEST(FlagSetTest, ReportsProblemsThenHelpAndStops) {
  // clang-format off
  const ParseCase cases[] = {
      {{"--nope"}, "flag provided but not defined: -nope", "", 3, false, false, {}},
      {{"-y", "--nope=1", "-original"}, "flag provided but not defined: -nope",
       "", 3, false, true, {"-original"}},
      // A value flag of another command is not defined here.
      {{"--server", "X"}, "flag provided but not defined: -server", "", 3, false, false, {"X"}},
      // Names are matched byte for byte.
      {{"-Y"}, "flag provided but not defined: -Y", "", 3, false, false, {}},
      {{"--cwd"}, "flag needs an argument: -cwd", "", 3, false, false, {}},
      {{"-y", "-interval"}, "flag needs an argument: -interval", "", 3, false, true, {}},
      {{"--interval", "abc", "-y"}, "invalid value \"abc\" for flag -interval: parse error",
       "", 3, false, false, {"-y"}},
      {{"--interval="}, "invalid value \"\" for flag -interval: parse error",
       "", 3, false, false, {}},
      {{"-interval=2", "--interval", "a\tb"},
       "invalid value \"a\\tb\" for flag -interval: parse error",
       "", 2, false, false, {}},
      {{"-interval=1e400"}, "invalid value \"1e400\" for flag -interval: value out of range",
       "", 3, false, false, {}},
      {{"-original=maybe"}, "invalid boolean value \"maybe\" for -original: parse error",
       "", 3, false, false, {}},
      {{"-original", "--original="}, "invalid boolean value \"\" for -original: parse error",
       "", 3, true, false, {}},
      {{"---cwd", "D"}, "bad flag syntax: ---cwd", "", 3, false, false, {"---cwd", "D"}},
      {{"---"}, "bad flag syntax: ---", "", 3, false, false, {"---"}},
      {{"-=x"}, "bad flag syntax: -=x", "", 3, false, false, {"-=x"}},
      {{"-y", "--=x", "-original"}, "bad flag syntax: --=x",
       "", 3, false, true, {"--=x", "-original"}},
  };
  // clang-format on
  for (const ParseCase& c : cases) {
    // Values applied before the problem stay: "-interval=2" keeps 2 when the next value fails.
    // Consumption differs: "--nope=1" is consumed and "--server" is consumed before "X" stops
    // parsing, while a bad-syntax argument is never consumed.
    TestFlags f;
    const Status st = f.fs.Parse(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    ASSERT_FALSE(st.ok()) << label;
    EXPECT_EQ(st.error().message(), c.message) << label;
    EXPECT_EQ(f.out, c.message + "\n" + kTestHelp) << label;
    EXPECT_EQ(f.cwd, c.cwd) << label;
    EXPECT_EQ(f.interval, c.interval) << label;
    EXPECT_EQ(f.original, c.original) << label;
    EXPECT_EQ(f.y, c.y) << label;
    EXPECT_EQ(f.fs.Args(), c.rest) << label;
  }
}

TEST(FlagSetTest, HelpRequestPrintsHelpAloneAndStops) {
  for (const char* h : {"-h", "--h", "-help", "--help"}) {
    TestFlags f;
    // "-y" comes before the help request and is applied; "-original" after it is never reached.
    const Status st = f.fs.Parse({"-y", h, "-original"});
    EXPECT_FALSE(st.ok()) << h;
    EXPECT_EQ(f.out, kTestHelp) << h;
    EXPECT_TRUE(f.y) << h;
    EXPECT_FALSE(f.original) << h;
  }
  // With a value, -h is still the help request, not an undefined flag.
  TestFlags f;
  EXPECT_FALSE(f.fs.Parse({"-help=1"}).ok());
  EXPECT_EQ(f.out, kTestHelp);
}

TEST(FlagSetTest, ReportsGoToStandardErrorByDefault) {
  // newFlags reports through the default output, so the help must land on standard error and
  // nothing on standard output.
  CaptureOutput capture;
  FlagSet fs = newFlags("push");
  const bool& force = fs.Bool("force", false, "Re-upload whole files even if unchanged");
  EXPECT_FALSE(fs.Parse({"-h"}).ok());
  EXPECT_FALSE(force);
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.err(),
            "Usage of push:\n"
            "  -force\n"
            "    \tRe-upload whole files even if unchanged\n");
}

TEST(FlagSetTest, HelpLayout) {
  FlagSet none = newFlags("search");
  EXPECT_EQ(none.Help(), "Usage of search:\n");

  FlagSet init = newFlags("init");
  init.String("token", "", "Auth token");
  init.String("t", "", "Auth token (short)");
  init.String("server", "", "Relay server URL");
  init.String("s", "", "Relay server URL (short)");
  init.Bool("no-cache-key", false, "Do not cache the derived key for unattended sync");
  // Byte order puts "-no-cache-key" before "-s", and "-s" before "-server".
  EXPECT_EQ(init.Help(),
            "Usage of init:\n"
            "  -no-cache-key\n"
            "    \tDo not cache the derived key for unattended sync\n"
            "  -s string\n"
            "    \tRelay server URL (short)\n"
            "  -server string\n"
            "    \tRelay server URL\n"
            "  -t string\n"
            "    \tAuth token (short)\n"
            "  -token string\n"
            "    \tAuth token\n");

  // Defaults other than the kind's zero value are shown: text quoted,
  // numbers in shortest form, booleans as true.
  FlagSet defs = newFlags("x");
  // A text default is shown quoted with its quotes and newline escaped.
  defs.String("name", "a \"b\"\n", "Name");
  defs.Float("big", 1e6, "Big");
  defs.Float("half", 2.5, "Half");
  // A zero number default shows no "(default ...)" part.
  defs.Float("zero", 0, "Zero");
  defs.Bool("on", true, "On");
  // "-q" is a one-letter boolean, so its help follows a tab; the one-letter number "-n float" is
  // too long for that and moves to the next line.
  defs.Bool("q", true, "Quiet");
  defs.Float("n", 1, "One-letter number");
  // Byte order: upper case before lower case.
  defs.Bool("Z", false, "Upper");
  EXPECT_EQ(defs.Help(),
            "Usage of x:\n"
            "  -Z\tUpper\n"
            "  -big float\n"
            "    \tBig (default 1e+06)\n"
            "  -half float\n"
            "    \tHalf (default 2.5)\n"
            "  -n float\n"
            "    \tOne-letter number (default 1)\n"
            "  -name string\n"
            "    \tName (default \"a \\\"b\\\"\\n\")\n"
            "  -on\n"
            "    \tOn (default true)\n"
            "  -q\tQuiet (default true)\n"
            "  -zero float\n"
            "    \tZero\n");
}

TEST(FlagSetTest, ValuesSurviveMove) {
  FlagSet fs = newFlags("sync");
  double& interval = fs.Float("interval", 3, "Seconds between scans");
  // The reference taken before the move still receives the parsed value, since the map's nodes
  // move along with the flag set.
  FlagSet moved = std::move(fs);
  EXPECT_TRUE(moved.Parse({"--interval", "7"}).ok());
  EXPECT_EQ(interval, 7);
}

}  // namespace
}  // namespace ploven
