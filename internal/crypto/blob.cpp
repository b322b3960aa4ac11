// Sealing and opening blobs with the NaCl secret box.
#include <sodium.h>

#include "internal/crypto/crypto.h"
#include "internal/crypto/random.h"

namespace ploven::crypto {
namespace {

// Views the same bytes as unsigned char for libsodium without copying; the pointer lives only as
// long as the viewed string.
const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Blob seal(std::string_view plaintext, const Key& key, const Nonce& nonce) {
  // The easy form writes the 16-byte Poly1305 tag ahead of the ciphertext, so the box is the
  // plaintext length plus crypto_secretbox_MACBYTES.
  std::string box(plaintext.size() + crypto_secretbox_MACBYTES, '\0');
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()), Bytes(plaintext),
                        plaintext.size(), nonce.data(), key.data());
  Blob blob;
  blob.N = B64e(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
  blob.C = B64e(box);
  return blob;
}

Result<Blob> Encrypt(std::string_view plaintext, const Key& key) {
  Nonce nonce;
  Status st = internal::RandomBytes(nonce.data(), nonce.size());
  if (!st.ok()) return st.error();
  return seal(plaintext, key, nonce);
}

Result<std::string> Decrypt(const Blob& blob, const Key& key) {
  Result<std::string> nonce = B64d(blob.N);
  if (!nonce.ok()) return nonce.error();
  // The nonce is decoded and length-checked before C is touched, so a bad nonce is reported even
  // when C is not valid base64.
  if (nonce->size() != crypto_secretbox_NONCEBYTES) return Error("bad nonce length");
  Result<std::string> box = B64d(blob.C);
  if (!box.ok()) return box.error();
  const Error failed("decryption failed (wrong passphrase or corrupt data)");
  // A box shorter than the tag gets the same message as a failed open, and this check keeps the
  // size subtraction below from wrapping.
  if (box->size() < crypto_secretbox_MACBYTES) return failed;
  std::string plain(box->size() - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), Bytes(*box),
                                 box->size(), Bytes(*nonce), key.data()) != 0) {
    return failed;
  }
  return plain;
}

Result<Blob> EncryptJSON(const JsonEncoder& encode, const Key& key) {
  json::Writer w(json::EncodeOptions{.escape_html = true, .indent = false});
  // encode runs to completion before Take, which surfaces any writer error such as a NaN before a
  // nonce is drawn or anything sealed.
  encode(w);
  Result<std::string> text = w.Take();
  if (!text.ok()) return text.error();
  return Encrypt(*text, key);
}

Result<Blob> EncryptJSON(const json::Value& value, const Key& key) {
  return EncryptJSON([&](json::Writer& w) { w.Write(value); }, key);
}

Status DecryptJSON(const Blob& blob, const JsonDecoder& decode, const Key& key) {
  Result<std::string> plain = Decrypt(blob, key);
  if (!plain.ok()) return plain.error();
  Result<json::Value> v = json::Decode(*plain);
  if (!v.ok()) return v.error();
  return decode(*v, *plain);
}

}  // namespace ploven::crypto
