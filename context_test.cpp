/*
 * Tests the context loader against a temporary configuration, and the id resolver against one test
 * relay shared by its suite. LoadCtxTest points standard input at a file, so the hidden prompt
 * fails unless runOnConsole supplies a terminal. Its cases check which source the key comes from,
 * and that nothing is printed or cached along the way. ResolveIDTest stores sessions under chosen
 * ids and tables the typed text against the expected id or error message.
 */
#include "context.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/config.h"
#include "internal/config/test_env.h"
#include "internal/crypto/crypto.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/relay/relay.h"
#include "output.h"
#include "test_console.h"
#include "testing/env.h"
#include "testing/hex.h"
#include "testing/process.h"
#include "testing/relay_fixture.h"

namespace ploven {
namespace {

using ploven::testing::ScopedEnv;

const std::string kSalt = "c2FsdHNhbHRzYWx0c2FsdA==";  // "saltsaltsaltsalt"

using ploven::testing::Hex;

// Gives the key the loader should reach when the stored salt is kSalt; the decode result is used
// unchecked, so kSalt must stay valid base64.
crypto::Key DeriveWithSalt(std::string_view passphrase) {
  return crypto::DeriveKey(passphrase, *crypto::B64d(kSalt));
}

// A temporary home and configuration directory, standard input that is not
// a console, and no passphrase in the environment.
class LoadCtxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A plain file on stdin is not a terminal, so a hidden read fails; NoKeyAndNoConsole depends
    // on that.
    ASSERT_TRUE(platform::WriteFile(tmp_.Sub("stdin"), "typed answer\n", 0600).ok());
    ASSERT_NE(std::freopen(tmp_.Sub("stdin").c_str(), "r", stdin), nullptr);
  }
  // Points stdin at an empty stream, so no later test keeps reading this test's answer file.
  void TearDown() override { std::freopen("/dev/null", "r", stdin); }

  // CacheKey is set to true so the tests can show that loadCtx still writes no key file; no test
  // here sends a request to the default address.
  void Configure(std::string salt, std::string server = "http://127.0.0.1:9") {
    config::Config cfg;
    cfg.ServerURL = std::move(server);
    cfg.Token = "tok";
    cfg.Salt = std::move(salt);
    cfg.Device = "dev";
    cfg.CacheKey = true;
    ASSERT_TRUE(config::Save(cfg).ok());
  }

  ploven::testing::TempDir tmp_;
  ScopedEnv home_{"HOME", tmp_.Sub("home")};
  ScopedEnv dir_{"PLOVEN_CONFIG_DIR", tmp_.Sub("cfg")};
  // Unset rather than empty, so only cases that set it see an environment passphrase.
  ScopedEnv passphrase_{"PLOVEN_PASSPHRASE", std::nullopt};
};

TEST_F(LoadCtxTest, NotConfigured) {
  Result<Ctx> ctx = loadCtx("");
  ASSERT_FALSE(ctx.ok());
  EXPECT_EQ(ctx.error().message(), "not configured — run `ploven init` first");
}

TEST_F(LoadCtxTest, BrokenConfigIsLoadsError) {
  ASSERT_TRUE(platform::MkdirAll(tmp_.Sub("cfg"), 0700).ok());
  // A truncated JSON object makes Load itself fail, unlike the missing-file case, and loadCtx must
  // pass that error through with its message unchanged.
  ASSERT_TRUE(platform::WriteFile(config::Path(), "{\"server_url\": ", 0600).ok());
  Result<std::optional<config::Config>> direct = config::Load();
  ASSERT_FALSE(direct.ok());
  Result<Ctx> ctx = loadCtx("");
  ASSERT_FALSE(ctx.ok());
  EXPECT_EQ(ctx.error().message(), direct.error().message());
}

// Where the key comes from, in order, and that none of these asks anything
// or writes the key file.
TEST_F(LoadCtxTest, KeySources) {
  Configure(kSalt);
  crypto::Key cached;
  // A constant-filled key, so an equal result shows the key came from the file and not from
  // derivation.
  cached.fill(0x5a);
  struct Case {
    std::string name, passphrase;
    std::optional<std::string> env;
    bool key_file;
    crypto::Key want;
  };
  const Case cases[] = {
      {"passphrase argument first", "arg", "env", true, DeriveWithSalt("arg")},
      {"cached key over environment", "", "env", true, cached},
      {"environment", "", "env", false, DeriveWithSalt("env")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("PLOVEN_PASSPHRASE", c.env);
    // Each case starts with no key file, so a file written by an earlier case cannot change the
    // outcome.
    config::ClearCachedKey();
    if (c.key_file) {
      ASSERT_TRUE(config::CacheKey(cached).ok());
    }
    CaptureOutput out;
    Result<Ctx> ctx = loadCtx(c.passphrase);
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    EXPECT_EQ(Hex(ctx->key), Hex(c.want));
    EXPECT_EQ(ctx->cfg.Device, "dev");
    // Empty output shows that no prompt was written.
    EXPECT_EQ(out.out(), "");
    // The file is present only where the case wrote it, so loadCtx never creates it.
    EXPECT_EQ(config::LoadCachedKey().has_value(), c.key_file);
  }
}

TEST_F(LoadCtxTest, NoKeyAndNoConsole) {
  Configure(kSalt);
  CaptureOutput out;
  Result<Ctx> ctx = loadCtx("");
  ASSERT_FALSE(ctx.ok());
  // The prompt is written before the read fails.
  EXPECT_EQ(out.out(), "Passphrase: \n");
  // The console's own error, unchanged.
  std::freopen(tmp_.Sub("stdin").c_str(), "r", stdin);
  Result<std::string> console = platform::ReadLineNoEcho();
  ASSERT_FALSE(console.ok());
  EXPECT_EQ(ctx.error().message(), console.error().message());
}

TEST_F(LoadCtxTest, AsksOnConsoleAndCachesNothing) {
  Configure(kSalt);
  testconsole::ConsoleRun run = testconsole::runOnConsole(
      [] {
        Result<Ctx> ctx = loadCtx("");
        return ctx.ok() ? Hex(ctx->key) : "error:" + ctx.error().message();
      },
      " typed pass ");
  EXPECT_TRUE(run.typed);
  EXPECT_EQ(run.shown, "Passphrase: \r\n");
  EXPECT_EQ(run.report, Hex(DeriveWithSalt("typed pass")));
  // No key file, even though the config has CacheKey set.
  EXPECT_FALSE(config::LoadCachedKey().has_value());
}

// PLOVEN_PASSPHRASE cannot be used with a broken salt, so the question is
// asked and only then is the salt found wanting.
TEST_F(LoadCtxTest, BadSaltAfterQuestion) {
  Configure("not*base64");
  ScopedEnv env("PLOVEN_PASSPHRASE", "env");
  testconsole::ConsoleRun run = testconsole::runOnConsole(
      [] {
        Result<Ctx> ctx = loadCtx("");
        return ctx.ok() ? Hex(ctx->key) : "error:" + ctx.error().message();
      },
      "pass");
  EXPECT_TRUE(run.typed);
  EXPECT_EQ(run.shown, "Passphrase: \r\n");
  // Byte 3, counting from zero, is the '*' in "not*base64"; the wrap puts "bad salt in config: "
  // before the decoder's message.
  EXPECT_EQ(run.report, "error:bad salt in config: illegal base64 data at input byte 3");
}

// One relay for the resolution tests; the sessions' contents do not matter
// to the lookup, only their ids.
class ResolveIDTest : public ::testing::Test {
 protected:
  // One relay for the whole suite; each test makes its own token, so the session lists stay apart.
  static void SetUpTestSuite() { relay_ = new ploven::testing::RelayServer(); }
  static void TearDownTestSuite() {
    delete relay_;
    relay_ = nullptr;
  }

  // Fills in a meta blob, hash, size and one chunk for ReplaceSession; resolveID reads only the
  // ids.
  static Status Store(relay::Client& c, const std::string& id) {
    crypto::Key key{};
    relay::ReplaceBody body;
    body.Meta = *crypto::Encrypt("{}", key);
    body.ContentHash = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    body.Size = 5;
    body.Chunks.push_back({*crypto::Encrypt("hello", key), 5});
    return c.ReplaceSession(id, body);
  }

  static ploven::testing::RelayServer* relay_;
};

ploven::testing::RelayServer* ResolveIDTest::relay_ = nullptr;

TEST_F(ResolveIDTest, Matches) {
  relay::Client c = relay::New(relay_->url(), relay_->CreateToken("many"));
  // Five ids begin with "ab" and three with "abx", and all six begin with the empty string, giving
  // the counts expected below.
  for (const char* id : {"abc", "abcdef", "abx-1", "abx-2", "abx-3", "zzz"}) {
    ASSERT_TRUE(Store(c, id).ok());
  }
  struct Case {
    std::string typed, want;  // want: the id, or "error:" and the message
  };
  const Case cases[] = {
      {"abc", "abc"},  // exact, though also the start of abcdef
      {"abcd", "abcdef"},
      {"zzz", "zzz"},
      {"z", "zzz"},
      {"abx", "error:ambiguous id \"abx\" — matches 3 sessions"},
      {"ab", "error:ambiguous id \"ab\" — matches 5 sessions"},
      {"", "error:ambiguous id \"\" — matches 6 sessions"},
      {"ABC", "error:no session matching \"ABC\""},
      {"abcdefg", "error:no session matching \"abcdefg\""},
      {"q\t", "error:no session matching \"q\\t\""},
  };
  for (const Case& k : cases) {
    Result<std::string> got = resolveID(c, k.typed);
    EXPECT_EQ(got.ok() ? *got : "error:" + got.error().message(), k.want) << k.typed;
  }
}

TEST_F(ResolveIDTest, EmptyTextWithOneOrNoSession) {
  // A new token starts with no sessions, so the first lookup finds nothing.
  relay::Client c = relay::New(relay_->url(), relay_->CreateToken("one"));
  Result<std::string> got = resolveID(c, "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "no session matching \"\"");
  ASSERT_TRUE(Store(c, "only-one").ok());
  got = resolveID(c, "");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, "only-one");
}

TEST_F(ResolveIDTest, ListFailureIsTheClientsError) {
  // The relay refuses this token, so the listing fails and resolveID must return that error as it
  // is.
  relay::Client c = relay::New(relay_->url(), "not-a-token");
  Result<std::vector<relay::SessionRow>> direct = c.ListSessions();
  ASSERT_FALSE(direct.ok());
  Result<std::string> got = resolveID(c, "abc");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), direct.error().message());
}

// A configured address ending in slashes still reaches the relay.
TEST_F(ResolveIDTest, ThroughLoadCtxWithTrailingSlashes) {
  ploven::testing::TempDir tmp;
  ScopedEnv dir("PLOVEN_CONFIG_DIR", tmp.Sub("cfg"));
  ScopedEnv pass("PLOVEN_PASSPHRASE", "pw");
  config::Config cfg;
  // Two trailing slashes, which the client's base() must drop so it equals the plain relay URL.
  cfg.ServerURL = relay_->url() + "//";
  cfg.Token = relay_->CreateToken("slashes");
  cfg.Salt = kSalt;
  ASSERT_TRUE(config::Save(cfg).ok());
  Result<Ctx> ctx = loadCtx("");
  ASSERT_TRUE(ctx.ok()) << ctx.error().message();
  EXPECT_EQ(ctx->client.base(), relay_->url());
  ASSERT_TRUE(Store(ctx->client, "slash-session").ok());
  Result<std::string> got = resolveID(ctx->client, "slash");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, "slash-session");
}

}  // namespace
}  // namespace ploven
