// Key derivation. libsodium's Argon2id is the fast path but takes only
// 16-byte salts; other lengths go through our own Argon2, which gives the
// same key wherever both apply.
#include <sodium.h>

#include "internal/crypto/argon2.h"
#include "internal/crypto/crypto.h"
#include "internal/crypto/random.h"

namespace ploven::crypto {
namespace {

constexpr uint32_t kPasses = 2;
constexpr uint32_t kMemoryKiB = 64 * 1024;
constexpr int64_t kAlgArgon2id13 = 2;  // crypto_pwhash_ALG_ARGON2ID13
constexpr size_t kSaltBytes = 16;

}  // namespace

Key DeriveKey(std::string_view passphrase, std::string_view salt) {
  Key key{};
  if (salt.size() == crypto_pwhash_SALTBYTES && internal::SodiumReady() &&
      crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(),
                    reinterpret_cast<const unsigned char*>(salt.data()), kPasses,
                    size_t{kMemoryKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0) {
    return key;
  }
  internal::Argon2Params params;
  params.type = internal::Argon2Type::kId;
  params.passes = kPasses;
  params.memory_kib = kMemoryKiB;
  params.lanes = 1;
  internal::Argon2(passphrase, salt, params, key);
  return key;
}

Result<std::string> NewSalt() {
  std::string salt(kSaltBytes, '\0');
  Status st = internal::RandomBytes(reinterpret_cast<uint8_t*>(salt.data()), salt.size());
  if (!st.ok()) return st.error();
  return salt;
}

KdfParams Params(std::string_view salt) {
  KdfParams p;
  p.Salt = B64e(salt);
  p.Opslimit = kPasses;
  p.Memlimit = int64_t{kMemoryKiB} * 1024;
  p.Alg = kAlgArgon2id13;
  p.Keybytes = static_cast<int64_t>(Key().size());
  return p;
}

}  // namespace ploven::crypto
