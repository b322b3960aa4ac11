// `ploven status` as a user runs it: the built binary, a temporary home and
// configuration folder, and a real relay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/json/json.h"
#include "internal/platform/platform.h"
#include "internal/relay/relay.h"
#include "testing/process.h"
#include "testing/relay_fixture.h"

namespace ploven {
namespace {

using ploven::testing::RunResult;
using ::testing::StartsWith;

class StatusTest : public ::testing::Test {
 protected:
  // Runs the built binary with only the temporary home and configuration folder, PLOVEN_PASSPHRASE
  // mapped to no value and stdin null; any extra words follow "status".
  RunResult status(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"status"};
    args.insert(args.end(), extra.begin(), extra.end());
    ploven::testing::RunOptions opts;
    opts.env["HOME"] = home_.path();
    opts.env["PLOVEN_CONFIG_DIR"] = cfg_dir_;
    opts.env["PLOVEN_PASSPHRASE"] = std::nullopt;
    opts.stdin_null = true;
    return ploven::testing::Run(ploven::testing::PlovenBin(), args, opts);
  }

  void writeConfig(const std::string& server_url, bool cache_key = true) {
    ASSERT_TRUE(platform::MkdirAll(cfg_dir_, 0700).ok());
    // The URL goes in unescaped, so it must not contain quotes or backslashes. The device name's
    // angle brackets must appear in the output exactly as written.
    std::string text =
        "{\n  \"server_url\": \"" + server_url + "\",\n  \"token\": \"" + relay_.token() +
        "\",\n  \"salt\": \"c2FsdHNhbHRzYWx0c2FsdA==\",\n" +
        "  \"device\": \"desk <1>\",\n  \"cache_key\": " + (cache_key ? "true" : "false") + "\n}";
    ASSERT_TRUE(platform::WriteFile(cfg_dir_ + "/config.json", text, 0600).ok());
  }

  void writeKeyFile(size_t length) {
    // The file's length is what the tests vary: only 32 bytes gives "Key cached: yes".
    ASSERT_TRUE(platform::WriteFile(cfg_dir_ + "/key", std::string(length, '\x07'), 0600).ok());
  }

  // The relay's own version as status shows it.
  std::string relayVersion() {
    // A separate client with the relay's plain URL; a failed health call records a failure and
    // yields "".
    Result<json::Value> h = relay::New(relay_.url(), relay_.token()).Health();
    EXPECT_TRUE(h.ok());
    return h.ok() ? json::FormatDefault(h->Find("version")) : "";
  }

  void storeSession(const std::string& id) {
    // A minimal session with one 1-byte chunk, enough for it to be counted in status output.
    relay::ReplaceBody b;
    b.Meta = crypto::Blob{"n", "c"};
    b.ContentHash = std::string(64, '0');
    b.Size = 1;
    b.Chunks = {relay::ChunkIn{crypto::Blob{"n", "c"}, 1}};
    ASSERT_TRUE(relay::New(relay_.url(), relay_.token()).ReplaceSession(id, b).ok());
  }

  ploven::testing::RelayServer relay_;
  ploven::testing::TempDir home_;
  // Declared after home_, so the temporary folder exists before Sub names the configuration folder
  // inside it.
  std::string cfg_dir_ = home_.Sub("cfg");
};

TEST_F(StatusTest, ConfiguredShowsConfigurationAndRelay) {
  writeConfig(relay_.url());
  writeKeyFile(32);
  storeSession("one");
  storeSession("two");
  RunResult r = status();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Server:  " + relay_.url() + "\nDevice:  desk <1>\nKey cached: yes\n" +
                       "server ok (v" + relayVersion() + "), 2 session(s) stored\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(StatusTest, KeyCachedFollowsTheKeyFileNotTheConfig) {
  struct Case {
    int key_length;  // -1: no key file
    bool cache_key;
    std::string want;
  };
  const Case cases[] = {{31, true, "no"}, {33, true, "no"}, {-1, true, "no"}, {32, false, "yes"}};
  for (const Case& c : cases) {
    writeConfig(relay_.url(), c.cache_key);
    (void)platform::Remove(cfg_dir_ + "/key");
    if (c.key_length >= 0) writeKeyFile(static_cast<size_t>(c.key_length));
    RunResult r = status();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("\nKey cached: " + c.want + "\n")) << c.key_length;
  }
}

TEST_F(StatusTest, ServerShownAsStoredAndExtraArgumentsIgnored) {
  writeConfig(relay_.url() + "//");
  RunResult r = status({"--bogus", "-x", "word"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The URL is printed with its trailing slashes as stored, the relay is still reached, and the
  // unknown arguments change nothing.
  EXPECT_EQ(r.out, "Server:  " + relay_.url() + "//\nDevice:  desk <1>\nKey cached: no\n" +
                       "server ok (v" + relayVersion() + "), 0 session(s) stored\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(StatusTest, RelayDownPrintsConfigurationThenError) {
  const std::string url = relay_.url();
  writeConfig(url);
  relay_.Kill();
  RunResult r = status();
  EXPECT_EQ(r.exit_code, 1);
  // The configuration lines are printed before the relay is contacted, and the failure then gives
  // exit code 1.
  EXPECT_EQ(r.out, "Server:  " + url + "\nDevice:  desk <1>\nKey cached: no\n");
  EXPECT_THAT(r.err, StartsWith("error: server unreachable: Get \"" + url + "/api/health\": "));
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr(relay_.token())));
  // The error is one line that names the health URL and leaves the token out.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(StatusTest, RefusedListIsServerUnreachable) {
  writeConfig(relay_.url());
  std::string text = "{\"server_url\": \"" + relay_.url() + "\", \"token\": \"wrong\"}";
  ASSERT_TRUE(platform::WriteFile(cfg_dir_ + "/config.json", text, 0600).ok());
  RunResult r = status();
  EXPECT_EQ(r.exit_code, 1);
  // This configuration has no device, so the device line is empty; a 4xx answer to the session
  // list is reported as server unreachable.
  EXPECT_EQ(r.out, "Server:  " + relay_.url() + "\nDevice:  \nKey cached: no\n");
  EXPECT_THAT(r.err, ::testing::MatchesRegex("error: server unreachable: 4[0-9][0-9] .*\n"));
}

TEST_F(StatusTest, NotConfiguredOrBrokenConfig) {
  // Without a configuration folder nothing is printed on standard output.
  RunResult r = status();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: not configured — run `ploven init`\n");

  ASSERT_TRUE(platform::MkdirAll(cfg_dir_, 0700).ok());
  ASSERT_TRUE(platform::WriteFile(cfg_dir_ + "/config.json", "{\"server_url\": ", 0600).ok());
  r = status();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // A truncated file and a JSON array each fail with the decoder's own message, still before any
  // output.
  EXPECT_EQ(r.err, "error: unexpected end of JSON input\n");

  ASSERT_TRUE(platform::WriteFile(cfg_dir_ + "/config.json", "[]", 0600).ok());
  r = status();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: json: cannot unmarshal array into value of type Config\n");
}

}  // namespace
}  // namespace ploven
