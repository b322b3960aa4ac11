// The passphrase-derived key and the sealed envelope everything sent to the
// relay travels in. Keys come from Argon2id (version 1.3, 2 passes, 64 MiB,
// one lane); sealing is the NaCl secret box (XSalsa20-Poly1305) with a fresh
// random nonce per blob. Byte strings (salts, plaintexts) are held in
// std::string. Every function may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/json/json.h"

namespace ploven::crypto {

using Key = std::array<uint8_t, 32>;
using Nonce = std::array<uint8_t, 24>;

// A sealed envelope; as JSON {"n": ..., "c": ...} in that order.
struct Blob {
  std::string N;  // B64e of the 24-byte nonce
  std::string C;  // B64e of the Poly1305 tag followed by the ciphertext
};

// Key-derivation parameters as the relay keeps them; the numbers use the
// numbering of libsodium's crypto_pwhash. Only Salt is ever read back.
struct KdfParams {
  std::string Salt;  // B64e of the salt
  int64_t Opslimit = 0;
  int64_t Memlimit = 0;
  int64_t Alg = 0;
  int64_t Keybytes = 0;
};

// ---- Key derivation -----------------------------------------------------

// Argon2id of the passphrase's bytes as they are with the salt, whatever its
// length (the empty salt included). Never fails.
Key DeriveKey(std::string_view passphrase, std::string_view salt);
// 16 bytes from the secure random source.
Result<std::string> NewSalt();
// {B64e(salt), 2, 67108864, 2, 32}.
KdfParams Params(std::string_view salt);

// ---- Sealing ------------------------------------------------------------

// Seals under a fresh random nonce.
Result<Blob> Encrypt(std::string_view plaintext, const Key& key);
// Seals under the given nonce: the step of Encrypt after the nonce is drawn.
Blob seal(std::string_view plaintext, const Key& key, const Nonce& nonce);
// Opens a blob. Errors: the base64 decoder's for N or C, "bad nonce length",
// "decryption failed (wrong passphrase or corrupt data)".
Result<std::string> Decrypt(const Blob& blob, const Key& key);

// Sealed JSON. The value is written by `encode` into a compact writer that
// escapes <, > and & (the encoding every sealed record uses); the writer's
// error (a NaN, say) is returned before anything is sealed.
using JsonEncoder = std::function<void(json::Writer& w)>;
Result<Blob> EncryptJSON(const JsonEncoder& encode, const Key& key);
Result<Blob> EncryptJSON(const json::Value& value, const Key& key);
// Opens the blob and parses the plaintext as one JSON text; `decode` then
// fills the caller's record from the value and the plaintext, typically with
// json::DecodeRecord, and its outcome is returned. A failure to open or
// parse is returned without calling `decode`.
using JsonDecoder = std::function<Status(const json::Value& v, std::string_view src)>;
Status DecryptJSON(const Blob& blob, const JsonDecoder& decode, const Key& key);

// ---- Base64 -------------------------------------------------------------

// Standard alphabet with "=" padding.
std::string B64e(std::string_view data);
// The inverse of B64e; carriage returns and line feeds are skipped anywhere.
// Fails with "illegal base64 data at input byte N" on a bad character, bad or
// missing padding, or anything after the padding. Bits left over in the last
// character are ignored.
Result<std::string> B64d(std::string_view text);

// ---- JSON forms ---------------------------------------------------------

void WriteBlob(json::Writer& w, const Blob& blob);
// Fills `out` from a decoded value the way json::DecodeRecord does (null
// changes nothing, members matched ignoring case).
Status DecodeBlob(const json::Value& v, std::string_view src, Blob* out);
// A record member holding a Blob.
json::Field BlobField(std::string_view name, Blob* out);

void WriteKdfParams(json::Writer& w, const KdfParams& params);
Status DecodeKdfParams(const json::Value& v, std::string_view src, KdfParams* out);

}  // namespace ploven::crypto
