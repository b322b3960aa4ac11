// Argon2 (RFC 9106, version 0x13) of our own. libsodium's crypto_pwhash only
// accepts 16-byte salts and one lane, but a salt handed to us by the relay
// may have any length, the empty one included; this covers every length and
// keeps the lanes, secret and associated data of the full algorithm so that
// it can be checked against the published test vectors.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ploven::crypto::internal {

enum class Argon2Type : uint32_t { kD = 0, kI = 1, kId = 2 };

struct Argon2Params {
  Argon2Type type = Argon2Type::kId;
  uint32_t passes = 2;          // t
  uint32_t memory_kib = 65536;  // m, at least 8 * lanes
  uint32_t lanes = 1;           // p
  std::string_view secret;      // K
  std::string_view ad;          // X
};

// Fills `tag` from the password and salt; the tag's length (at least 16
// bytes, the floor of libsodium's BLAKE2b) is part of the input. The working
// memory is wiped before returning.
void Argon2(std::string_view password, std::string_view salt, const Argon2Params& params,
            std::span<uint8_t> tag);

}  // namespace ploven::crypto::internal
