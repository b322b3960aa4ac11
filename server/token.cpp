/*
 * Makes bearer tokens from 32 bytes of OpenSSL randomness encoded as unpadded base64url, and
 * hashes tokens with SHA-256 into 32 raw bytes.
 */
#include "server/token.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace ploven::server {

Result<std::string> GenerateToken() {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    char msg[256];
    ERR_error_string_n(ERR_get_error(), msg, sizeof msg);
    return Error(std::string("random source: ") + msg);
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  // Each byte adds 8 bits to acc and every full 6 bits become one character, so 32 bytes give 42
  // characters with 4 bits left, padded with two zero bits into the 43rd.
  for (unsigned char b : raw) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
  return out;
}

std::string HashToken(std::string_view token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace ploven::server
