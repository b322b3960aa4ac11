/*
 * Checks the Argon2 of argon2.h two ways. One compares it with the RFC 9106 tags for all three
 * variants, using several lanes, a secret and associated data. The other compares it with
 * libsodium's crypto_pwhash across passwords, costs and tag lengths. Tags are compared as hex so a
 * mismatch prints readable bytes.
 */
#include "internal/crypto/argon2.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "testing/hex.h"

namespace ploven::crypto::internal {
namespace {

using ploven::testing::Hex;

// RFC 9106 section 5: 4 lanes, 32 KiB, 3 passes, with secret and associated
// data, for each of the three variants.
TEST(Argon2Test, Rfc9106Vectors) {
  const std::string password(32, '\x01');
  const std::string salt(16, '\x02');
  const std::string secret(8, '\x03');
  const std::string ad(12, '\x04');
  struct Case {
    Argon2Type type;
    const char* tag;
  };
  const Case cases[] = {
      {Argon2Type::kD, "512b391b6f1162975371d30919734294f868e3be3984f3c1a13a4db9fabe4acb"},
      {Argon2Type::kI, "c814d9d1dc7f37aa13f0d77f2494bda1c8de6b016dd388d29952a4c4672b6ce8"},
      {Argon2Type::kId, "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"},
  };
  for (const Case& c : cases) {
    // Aggregate order is type, passes, memory_kib, lanes, secret, ad: 3 passes over 32 KiB in 4
    // lanes, exactly the floor of 8 KiB per lane.
    Argon2Params params{c.type, 3, 32, 4, secret, ad};
    std::vector<uint8_t> tag(32);
    Argon2(password, salt, params, tag);
    EXPECT_EQ(Hex(tag), c.tag) << "type " << static_cast<int>(c.type);
  }
}

// libsodium's Argon2id (one lane, 16-byte salt) at small costs, where both
// must agree exactly; tags longer than 64 bytes exercise the long hash.
TEST(Argon2Test, AgreesWithLibsodium) {
  // sodium_init returns 1 when already initialised and -1 on failure, so any value at or above
  // zero lets crypto_pwhash run.
  ASSERT_GE(sodium_init(), 0);
  struct Case {
    std::string password;
    uint32_t passes;
    uint32_t memory_kib;
    size_t tag_len;
  };
  const Case cases[] = {
      {"", 1, 8, 32},
      {"password", 2, 16, 32},
      {"p\xc3\xa4ssw\xc3\xb6rd with spaces ", 3, 100, 32},
      {std::string(200, 'x'), 1, 1000, 32},
      {"long tag", 2, 64, 100},
      {"tag of 64", 1, 33, 64},
      {"tag of 65", 1, 33, 65},
  };
  const std::string salt = "0123456789abcdef";
  for (const Case& c : cases) {
    std::vector<uint8_t> want(c.tag_len), got(c.tag_len);
    // crypto_pwhash takes memory in bytes, so the KiB count is widened to size_t before
    // multiplying by 1024; the 16-byte salt meets its fixed salt length.
    ASSERT_EQ(crypto_pwhash(want.data(), want.size(), c.password.data(), c.password.size(),
                            reinterpret_cast<const unsigned char*>(salt.data()), c.passes,
                            size_t{c.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13),
              0);
    // The defaults give Argon2id in one lane with no secret or associated data, which is what
    // crypto_pwhash computes; only passes and memory vary per case.
    Argon2Params params;
    params.passes = c.passes;
    params.memory_kib = c.memory_kib;
    Argon2(c.password, salt, params, got);
    EXPECT_EQ(Hex(got), Hex(want))
        << c.password << " t=" << c.passes << " m=" << c.memory_kib << " T=" << c.tag_len;
  }
}

}  // namespace
}  // namespace ploven::crypto::internal
