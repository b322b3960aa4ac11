/*
 * Pins passphrase key derivation: DeriveKey must reproduce fixed keys, agree with the internal
 * Argon2 at its default parameters, accept empty input, and change whenever a passphrase or salt
 * byte changes. NewSalt and Params are checked for salt size, freshness and the recorded cost
 * fields. Counting gives deterministic salts so the expected keys can stay fixed.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/crypto/argon2.h"
#include "internal/crypto/crypto.h"
#include "testing/hex.h"

namespace ploven::crypto {
namespace {

using ploven::testing::Hex;

// Counting(8) is the bytes 0 through 7; past 256 the char cast makes the values repeat.
std::string Counting(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// Keys computed independently with the Argon2 reference library at the
// derivation's full cost (2 passes, 64 MiB, one lane). Salts of other
// lengths than 16 bytes take our own Argon2, 16 bytes libsodium's.
TEST(DeriveKeyTest, MatchesReferenceImplementation) {
  struct Case {
    std::string passphrase;
    std::string salt;
    const char* key;
  };
  // The 17-byte salt is plain text and comes with a non-ASCII passphrase, and the empty passphrase
  // must still yield a fixed key like any other.
  const Case cases[] = {
      {"correct horse", Counting(8),
       "4465d41341c9ac16e6ee961f4a4f6b050642e0ac5575eb091c0cfbd7fa0d5953"},
      {"correct horse", Counting(32),
       "f9fca433536616d2774f4f7867184a9132a247f83352f8d29a9395ffcba7e27c"},
      {"p\xc3\xa4ssw\xc3\xb6rd", "seventeen bytes!!",
       "15a17156a75d5331ebdbb47924ae0b97ff03b7084a7e126046e68955c9c3b881"},
      {"correct horse", Counting(16),
       "9aab5a81db651bf866ff7b6169794d2ad9bb00f3d95177925a5fca692a34dbd1"},
      {"", Counting(16), "bed4350c496024724d50592eb2cd4f61b3333ea871c495f63a4f687aed67f82c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(DeriveKey(c.passphrase, c.salt)), c.key)
        << c.passphrase << " salt of " << c.salt.size();
  }
}

// Whichever implementation derives, a 16-byte salt must give the same key.
TEST(DeriveKeyTest, OwnArgon2AgreesWithLibsodiumAtFullCost) {
  // The explicit length is needed because the text begins with a NUL byte; built from the bare
  // pointer, the salt would be empty.
  const std::string salt("\x00\xff\x10\x80 sixteen byte", 16);
  Key ours{};
  internal::Argon2Params params;  // the derivation's defaults
  internal::Argon2("hunter2", salt, params, ours);
  EXPECT_EQ(Hex(ours), Hex(DeriveKey("hunter2", salt)));
}

TEST(DeriveKeyTest, EmptySaltIsAccepted) {
  const Key a = DeriveKey("", "");
  EXPECT_EQ(Hex(a), Hex(DeriveKey("", "")));
  EXPECT_NE(Hex(a), Hex(Key{}));
  EXPECT_NE(Hex(a), Hex(DeriveKey("x", "")));
}

TEST(DeriveKeyTest, EveryInputByteCounts) {
  const std::string salt = Counting(16);
  const Key base = DeriveKey("correct horse", salt);
  std::string other_salt = salt;
  // Flipping the low bit turns the last byte from 15 into 14, a one-bit change in the salt.
  other_salt[15] ^= 1;
  EXPECT_NE(Hex(base), Hex(DeriveKey("correct horse ", salt)));
  EXPECT_NE(Hex(base), Hex(DeriveKey(" correct horse", salt)));
  EXPECT_NE(Hex(base), Hex(DeriveKey("correct horsf", salt)));
  EXPECT_NE(Hex(base), Hex(DeriveKey("correct horse", other_salt)));
}

TEST(KdfTest, NewSaltIsSixteenFreshBytes) {
  Result<std::string> a = NewSalt();
  Result<std::string> b = NewSalt();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 16u);
  EXPECT_EQ(b->size(), 16u);
  EXPECT_NE(*a, *b);
}

TEST(KdfTest, Params) {
  const KdfParams p = Params(Counting(16));
  EXPECT_EQ(p.Salt, "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(p.Opslimit, 2);
  EXPECT_EQ(p.Memlimit, 67108864);
  EXPECT_EQ(p.Alg, 2);
  EXPECT_EQ(p.Keybytes, 32);
}

}  // namespace
}  // namespace ploven::crypto
