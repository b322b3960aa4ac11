/*
 * Tests the sealed envelope end to end. A fixed NaCl vector pins the box bytes, and random-nonce
 * sealing is shown to differ per call yet reopen. Each error path of Decrypt is checked by its
 * message. The JSON helpers are checked for compact escaped output and for passing on errors from
 * the writer, the opener, the parser and the caller's decoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "internal/crypto/crypto.h"
#include "testing/hex.h"

namespace ploven::crypto {
namespace {

using ploven::testing::Unhex;

constexpr const char* kFailed = "decryption failed (wrong passphrase or corrupt data)";

// Deterministic key whose byte i is seed + 13*i modulo 256, so seed 3 gives 3, 16, 29 and so on;
// different seeds keep tests from sharing a key.
Key TestKey(uint8_t seed) {
  Key k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(seed + i * 13);
  return k;
}

// Copies the bytes Unhex yields into the key from its first element; the one caller passes 64 hex
// digits, filling all 32 bytes.
Key KeyFromHex(std::string_view hex) {
  Key k;
  const std::string b = Unhex(hex);
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

// The secret-box test of the NaCl distribution (tests/secretbox.c): every
// NaCl-compatible box must come out byte for byte like this.
TEST(SealTest, NaclSecretboxVector) {
  const Key key = KeyFromHex("1b27556473e985d462cd51197a9a46c76009549eac6474f206c4ee0844f68389");
  Nonce nonce;
  const std::string n = Unhex("69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37");
  std::copy(n.begin(), n.end(), nonce.begin());
  const std::string message = Unhex(
      "be075fc53c81f2d5cf141316ebeb0c7b5228c52a4c62cbd44b66849b64244ffce5ecbaaf33bd751a1ac728d45e"
      "6c61296cdc3c01233561f41db66cce314adb310e3be8250c46f06dceea3a7fa1348057e2f6556ad6b1318a024a"
      "838f21af1fde048977eb48f59ffd4924ca1c60902e52f0a089bc76897040e082f937763848645e0705");
  const std::string box = Unhex(
      "f3ffc7703f9400e52a7dfb4b3d3305d98e993b9f48681273c29650ba32fc76ce48332ea7164d96a4476fb8c531"
      "a1186ac0dfc17c98dce87b4da7f011ec48c97271d2c20f9b928fe2270d6fb863d51738b48eeee314a7cc8ab932"
      "164548e526ae90224368517acfeabd6bb3732bc0e9da99832b61ca01b6de56244a9e88d5f9b37973f622a43d14"
      "a6599b1f654cb45a74e355a5");
  // These sizes confirm the hex is whole: 131 message bytes plus the 16-byte tag make the 147-byte
  // box.
  ASSERT_EQ(message.size(), 131u);
  ASSERT_EQ(box.size(), 147u);

  const Blob blob = seal(message, key, nonce);
  EXPECT_EQ(blob.N, B64e(n));
  // A 24-byte nonce encodes to exactly 32 base64 characters with no padding, since 24 / 3 * 4 =
  // 32.
  EXPECT_EQ(blob.N.size(), 32u);
  EXPECT_EQ(blob.C, B64e(box));

  Result<std::string> opened = Decrypt(blob, key);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(*opened, message);
}

TEST(SealTest, FreshNonceEveryTime) {
  const Key key = TestKey(1);
  Result<Blob> a = Encrypt("same text", key);
  Result<Blob> b = Encrypt("same text", key);
  ASSERT_TRUE(a.ok() && b.ok());
  // Two nonces drawn at random practically never match, so both N and C differ even for identical
  // text and key.
  EXPECT_NE(a->N, b->N);
  EXPECT_NE(a->C, b->C);
  for (const Blob* blob : {&*a, &*b}) {
    Result<std::string> plain = Decrypt(*blob, key);
    ASSERT_TRUE(plain.ok()) << plain.error().message();
    EXPECT_EQ(*plain, "same text");
  }
}

TEST(SealTest, EmptyPlaintextIsTheTagAlone) {
  const Key key = TestKey(2);
  Result<Blob> blob = Encrypt("", key);
  ASSERT_TRUE(blob.ok());
  // Only the 16-byte tag is sealed, and (16 + 2) / 3 * 4 gives 24 base64 characters.
  EXPECT_EQ(blob->C.size(), 24u);
  Result<std::string> plain = Decrypt(*blob, key);
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  EXPECT_EQ(*plain, "");
}

TEST(DecryptTest, Failures) {
  const Key key = TestKey(3);
  Result<Blob> good = Encrypt("attack at dawn", key);
  ASSERT_TRUE(good.ok());
  const std::string box = *B64d(good->C);

  Key flipped_key = key;
  flipped_key[31] ^= 0x01;
  std::string changed = box;
  // Byte 20 lies past the 16-byte tag, so this flips a ciphertext bit, which authentication still
  // rejects.
  changed[20] ^= 0x80;

  struct Case {
    const char* name;
    Blob blob;
    Key key;
    std::string want;
  };
  // The five-character C decodes one full quantum and fails at offset 4, where its one-character
  // remainder starts. A 15-byte box falls one short of the tag and shares the wrong-key message,
  // as does an empty C, which decodes to zero bytes.
  const Case cases[] = {
      // The nonce is checked before the box is looked at.
      {"nonce of 23 bytes", {B64e(std::string(23, 'n')), "!!!!"}, key, "bad nonce length"},
      {"nonce of 25 bytes", {B64e(std::string(25, 'n')), "!!!!"}, key, "bad nonce length"},
      {"empty nonce", {"", good->C}, key, "bad nonce length"},
      {"nonce not base64",
       {"!" + good->N.substr(1), good->C},
       key,
       "illegal base64 data at input byte 0"},
      {"box not base64",
       {good->N, good->C.substr(0, 5)},
       key,
       "illegal base64 data at input byte 4"},
      {"key off by one bit", *good, flipped_key, kFailed},
      {"box byte changed", {good->N, B64e(changed)}, key, kFailed},
      {"box shorter than a tag", {good->N, B64e(box.substr(0, 15))}, key, kFailed},
      {"empty box", {good->N, ""}, key, kFailed},
  };
  for (const Case& c : cases) {
    Result<std::string> got = Decrypt(c.blob, c.key);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().message(), c.want) << c.name;
  }
}

TEST(SealedJsonTest, EncodesCompactWithHtmlEscapes) {
  const Key key = TestKey(4);
  Result<Blob> blob = EncryptJSON(
      [](json::Writer& w) {
        w.BeginObject().Key("title").String("<a> & b").Key("n").Int(3).EndObject();
      },
      key);
  ASSERT_TRUE(blob.ok()) << blob.error().message();
  Result<std::string> plain = Decrypt(*blob, key);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, R"({"title":"\u003ca\u003e \u0026 b","n":3})");

  std::string title;
  int64_t n = 0;
  Status st = DecryptJSON(
      *blob,
      [&](const json::Value& v, std::string_view src) {
        const json::Field fields[] = {json::StringField("title", &title),
                                      json::Int64Field("n", &n)};
        return json::DecodeRecord(v, src, "Rec", fields);
      },
      key);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(title, "<a> & b");
  EXPECT_EQ(n, 3);
}

TEST(SealedJsonTest, EncodesValuesWithSortedKeys) {
  const Key key = TestKey(5);
  json::Value v =
      json::Value::MakeObject({{"b", json::Value::Number(1)}, {"a", json::Value::String("&")}});
  Result<Blob> blob = EncryptJSON(v, key);
  ASSERT_TRUE(blob.ok()) << blob.error().message();
  // The Value was built with b before a, yet the output lists a first: writing a Value emits its
  // keys sorted.
  EXPECT_EQ(*Decrypt(*blob, key), R"({"a":"\u0026","b":1})");
}

TEST(SealedJsonTest, EncodingErrorSealsNothing) {
  Result<Blob> blob = EncryptJSON(
      [](json::Writer& w) { w.BeginArray().Number(std::nan("")).EndArray(); }, TestKey(6));
  ASSERT_FALSE(blob.ok());
  EXPECT_EQ(blob.error().message(), "json: unsupported value: NaN");
}

TEST(SealedJsonTest, DecryptFailuresSkipTheDecoder) {
  const Key key = TestKey(7);
  bool called = false;
  auto decode = [&](const json::Value&, std::string_view) {
    called = true;
    return Ok();
  };

  Result<Blob> sealed = EncryptJSON(json::Value::Bool(true), key);
  ASSERT_TRUE(sealed.ok());
  Key other = key;
  other[0] ^= 0x40;
  Status st = DecryptJSON(*sealed, decode, other);
  ASSERT_FALSE(st.ok());
  // Flipping one bit of the first key byte makes the box fail to open, and the opener's message is
  // returned.
  EXPECT_EQ(st.error().message(), kFailed);

  Result<Blob> not_json = Encrypt("{\"a\":", key);
  ASSERT_TRUE(not_json.ok());
  st = DecryptJSON(*not_json, decode, key);
  ASSERT_FALSE(st.ok());
  // The plaintext opens but is truncated JSON; the error matches json::Decode's own for the same
  // input.
  EXPECT_EQ(st.error().message(), json::Decode("{\"a\":").error().message());
  // called stays false across both failures, showing decode runs only after opening and parsing
  // succeed.
  EXPECT_FALSE(called);
}

TEST(SealedJsonTest, DecoderOutcomeIsReturned) {
  const Key key = TestKey(8);
  Result<Blob> sealed = Encrypt(R"({"title":5})", key);
  ASSERT_TRUE(sealed.ok());
  std::string title;
  Status st = DecryptJSON(
      *sealed,
      [&](const json::Value& v, std::string_view src) {
        const json::Field fields[] = {json::StringField("title", &title)};
        return json::DecodeRecord(v, src, "Meta", fields);
      },
      key);
  ASSERT_FALSE(st.ok());
  // The caller's decoder rejects a number for a string field, and its error, naming the record
  // Meta, is returned as is.
  EXPECT_EQ(st.error().message(),
            "json: cannot unmarshal number into field Meta.title of type string");
}

}  // namespace
}  // namespace ploven::crypto
