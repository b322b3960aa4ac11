/*
 * Tests the key file and ResolveKey inside the ConfigDirTest fixture, where PLOVEN_PASSPHRASE
 * starts unset. The cases cover writing the raw bytes with mode 0600 and reading them back,
 * rejecting files of the wrong length, and the order in which ResolveKey tries the passphrase, the
 * cached key and the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "internal/config/config.h"
#include "internal/config/test_env.h"
#include "internal/platform/platform.h"

namespace ploven::config {
namespace {

using KeyFileTest = ConfigDirTest;

// Gives a deterministic key for each seed: byte i is seed*31 + i wrapped to eight bits, so seeds 1
// and 2 give different keys.
crypto::Key Pattern(uint8_t seed) {
  crypto::Key k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(seed * 31 + i);
  return k;
}

std::string AsText(const crypto::Key& k) {
  return std::string(reinterpret_cast<const char*>(k.data()), k.size());
}

TEST_F(KeyFileTest, CacheAndLoad) {
  EXPECT_FALSE(LoadCachedKey().has_value());
  const crypto::Key key = Pattern(1);
  ASSERT_TRUE(CacheKey(key).ok());
  Result<std::string> raw = platform::ReadFile(KeyPath());
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(*raw, AsText(key));
  struct stat st;
  ASSERT_EQ(stat(KeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  std::optional<crypto::Key> got = LoadCachedKey();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, key);

  ClearCachedKey();
  EXPECT_FALSE(LoadCachedKey().has_value());
  ClearCachedKey();  // nothing left to remove: still quiet
}

TEST_F(KeyFileTest, OnlyExactlyThirtyTwoBytesCount) {
  ASSERT_TRUE(platform::MkdirAll(CfgDir(), 0700).ok());
  // Every length other than 32 is rejected, empty files included, while any content of exactly 32
  // bytes is accepted.
  for (size_t n : {0, 31, 33, 64}) {
    ASSERT_TRUE(platform::WriteFile(KeyPath(), std::string(n, 'k'), 0600).ok());
    EXPECT_FALSE(LoadCachedKey().has_value()) << n << " bytes";
  }
  ASSERT_TRUE(platform::WriteFile(KeyPath(), std::string(32, '\0'), 0600).ok());
  std::optional<crypto::Key> zeros = LoadCachedKey();
  ASSERT_TRUE(zeros.has_value());
  EXPECT_EQ(*zeros, crypto::Key{});
}

// The salt below with these passphrases gives keys computed independently
// with the Argon2 reference library.
constexpr const char* kSalt = "AAECAwQFBgcICQoLDA0ODw==";
constexpr const char* kHorse = "correct horse";
// The expected result of DeriveKey for kHorse with the decoded kSalt, which the ResolveKey cases
// below compare against.
const crypto::Key kHorseKey = [] {
  const uint8_t b[32] = {0x9a, 0xab, 0x5a, 0x81, 0xdb, 0x65, 0x1b, 0xf8, 0x66, 0xff, 0x7b,
                         0x61, 0x69, 0x79, 0x4d, 0x2a, 0xd9, 0xbb, 0x00, 0xf3, 0xd9, 0x51,
                         0x77, 0x92, 0x5a, 0x5f, 0xca, 0x69, 0x2a, 0x34, 0xdb, 0xd1};
  crypto::Key k;
  std::copy(b, b + 32, k.begin());
  return k;
}();

TEST_F(KeyFileTest, ResolveKeyOrder) {
  const crypto::Key cached = Pattern(2);
  struct Case {
    const char* name;
    std::string passphrase;
    std::string salt;
    bool has_cache;
    std::optional<std::string> env;
    std::optional<crypto::Key> want;
  };
  // A salt that is not base64 disables both passphrase steps, so with a passphrase and the
  // environment set, the result is the cached key, or nothing when there is no cache. An empty
  // environment variable counts as unset.
  const Case cases[] = {
      {"passphrase first", kHorse, kSalt, true, "other", kHorseKey},
      {"bad salt skips the passphrase", kHorse, "not base64!", true, kHorse, cached},
      {"bad salt fails the environment too", kHorse, "not base64!", false, kHorse, std::nullopt},
      {"cache before environment", "", kSalt, true, "other", cached},
      {"environment last", "", kSalt, false, kHorse, kHorseKey},
      {"empty environment", "", kSalt, false, "", std::nullopt},
      {"nothing at all", "", kSalt, false, std::nullopt, std::nullopt},
  };
  ScopedEnv env("PLOVEN_PASSPHRASE", std::nullopt);
  for (const Case& c : cases) {
    // Each case sets up the key file itself, because the file written by CacheKey stays in the
    // shared directory from one case to the next.
    if (c.has_cache) {
      ASSERT_TRUE(CacheKey(cached).ok());
    } else {
      ClearCachedKey();
    }
    env.Set(c.env);
    Config config;
    config.Salt = c.salt;
    std::optional<crypto::Key> got = ResolveKey(config, c.passphrase);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(KeyFileTest, ResolveKeyWithEmptySaltDerivesFromIt) {
  Config config;  // Salt "" is valid base64 for zero bytes
  std::optional<crypto::Key> got = ResolveKey(config, "pw");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, crypto::DeriveKey("pw", ""));
  EXPECT_FALSE(LoadCachedKey().has_value()) << "resolving never caches";
}

}  // namespace
}  // namespace ploven::config
