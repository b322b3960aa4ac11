// ploven-relay's command line: token administration, flags and messages.
#include <gtest/gtest.h>

#include <regex>

#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

using ploven::testing::RunResult;

// (gtest's Test::Run would hide an unqualified Run inside the tests.)
RunResult Relay(const std::vector<std::string>& args) {
  // Runs the relay binary with `args`; the result gives the exit code and the text of both output
  // streams.
  return ploven::testing::Run(ploven::testing::RelayBin(), args);
}

// A UTC timestamp with six fractional digits and an explicit +00:00 offset, as the CREATED column
// prints it.
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00)";

TEST(CliTest, TokenCreateListRevoke) {
  ploven::testing::TempDir dir;
  std::string data = dir.Sub("data");
  RunResult first = Relay({"token", "create", "alice", "--data", data});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // The first create also makes the account. The token has 43 URL-safe characters, the length of
  // 32 bytes in unpadded base64.
  EXPECT_TRUE(std::regex_match(
      first.out, std::regex("Created account alice\\.\nToken 1 for account alice \\(shown only "
                            "now; the relay keeps only its hash\\):\n[A-Za-z0-9_-]{43}\n")))
      << first.out;
  // Flags may come before the account and in --data=VALUE form.
  RunResult second = Relay({"token", "create", "--data=" + data, "alice"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // Token ids count up across accounts: this is 2, and bob's token below gets 3.
  EXPECT_EQ(second.out.rfind("Token 2 for account alice", 0), 0u) << second.out;
  // The last 44 characters are the token and its newline, so the two creates must give different
  // tokens.
  EXPECT_NE(first.out.substr(first.out.size() - 44), second.out.substr(second.out.size() - 44));
  ASSERT_EQ(Relay({"token", "create", "bob", "--data", data}).exit_code, 0);
  // Revoking id 3, bob's only token, leaves his account listed with no tokens.
  ASSERT_EQ(Relay({"token", "revoke", "3", "--data", data}).exit_code, 0);

  RunResult list = Relay({"token", "list", "--data", data});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // Columns are padded to their header widths, accounts in order, and an account without tokens
  // shows "-" and "(no tokens)".
  EXPECT_TRUE(std::regex_match(list.out, std::regex("ACCOUNT  TOKEN ID  CREATED\n"
                                                    "alice    1         " +
                                                    kStamp +
                                                    "\n"
                                                    "alice    2         " +
                                                    kStamp +
                                                    "\n"
                                                    "bob      -         \\(no tokens\\)\n")))
      << list.out;
}

TEST(CliTest, MistakesAndFailures) {
  ploven::testing::TempDir dir;
  std::string data = dir.Sub("data");
  ASSERT_EQ(Relay({"token", "create", "alice", "--data", data}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const std::string serve_help = "Run 'ploven-relay serve --help' for usage.\n";
  const std::string token_help = "Run 'ploven-relay token --help' for usage.\n";
  // Exit code 1 marks a failure while running, such as an unknown id or a folder without relay
  // data. Exit code 2 marks a usage mistake, whose message also points to the sub-command's help.
  const Case cases[] = {
      {{"token", "revoke", "99", "--data", data}, 1, "ploven-relay: no token with id 99\n"},
      {{"token", "revoke", "x", "--data", data},
       2,
       "ploven-relay: token id must be a positive number, not \"x\"\n" + token_help},
      {{"token", "create", "a b", "--data", data},
       2,
       "ploven-relay: account names are 1 to 64 letters, digits and . _ - @\n" + token_help},
      {{"token", "create", "--data", data},
       2,
       "ploven-relay: token create needs an ACCOUNT\n" + token_help},
      {{"token", "list", "extra", "--data", data},
       2,
       "ploven-relay: unexpected argument \"extra\"\n" + token_help},
      {{"token", "drop"}, 2, "ploven-relay: unknown token sub-command \"drop\"\n" + token_help},
      {{"token", "list", "--data", dir.Sub("empty")},
       1,
       "ploven-relay: no relay data in " + dir.Sub("empty") + "\n"},
      {{"token", "list", "--data"}, 2, "ploven-relay: flag --data needs a value\n" + token_help},
      {{"serve", "--bogus"}, 2, "ploven-relay: unknown flag --bogus\n" + serve_help},
      {{"serve", "--listen", "8787"},
       2,
       "ploven-relay: --listen wants HOST:PORT, not \"8787\"\n" + serve_help},
      {{"serve", "--max-body", "-1"},
       2,
       "ploven-relay: --max-body wants a positive number of bytes\n" + serve_help},
  };
  // No mistake writes anything to standard output, and args[1] names the case when a check fails.
  for (const Case& c : cases) {
    RunResult r = Relay(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
  }
}

TEST(CliTest, HelpVersionAndUnknownCommands) {
  RunResult help = Relay({"serve", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: ploven-relay serve [flags]\n", 0), 0u);
  EXPECT_NE(help.out.find("  --max-body BYTES   largest request body accepted"), std::string::npos);
  EXPECT_EQ(Relay({"token", "-h"}).exit_code, 0);
  RunResult version = Relay({"version"});
  EXPECT_EQ(version.out, std::string("ploven-relay ") + PLOVEN_RELAY_VERSION + "\n");
  // With no command the relay prints its general usage to standard error and exits with 2.
  RunResult none = Relay({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.err.rfind("ploven-relay — the relay server", 0), 0u);
  // A near-miss name is not taken as serve.
  RunResult unknown = Relay({"serv"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err.rfind("ploven-relay: unknown command \"serv\"\n", 0), 0u);
}

TEST(CliTest, ServeRefusesABusyDataFolderAndABusyPort) {
  // A running relay holds its data folder and its port, and a second serve must refuse each with
  // exit code 1.
  ploven::testing::RelayServer relay;
  // Only the data folder message is expected, with nothing about port 1.
  RunResult same_data = Relay({"serve", "--listen", "127.0.0.1:1", "--data", relay.data_dir()});
  EXPECT_EQ(same_data.exit_code, 1);
  EXPECT_EQ(same_data.err, "ploven-relay: data folder " + relay.data_dir() +
                               " is in use by another ploven-relay serve\n");

  ploven::testing::TempDir dir;
  std::string addr = "127.0.0.1:" + std::to_string(relay.port());
  // A fresh data folder leaves only the port clash, and the message is searched for rather than
  // matched whole.
  RunResult same_port = Relay({"serve", "--listen", addr, "--data", dir.Sub("d")});
  EXPECT_EQ(same_port.exit_code, 1);
  EXPECT_NE(same_port.err.find("ploven-relay: listen " + addr + ": address already in use\n"),
            std::string::npos)
      << same_port.err;
}

}  // namespace
}  // namespace ploven::server
