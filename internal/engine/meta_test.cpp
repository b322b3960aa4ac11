/*
 * Exercises how the engine reads sealed session summaries: blobFromRaw must accept a Blob object,
 * the same object wrapped in a JSON string, and objects with spacing or extra members, while
 * DecryptMeta must open either form, let a non-empty row id replace the sealed one, and pass
 * decoder and decryption errors through word for word. Helpers seal a sample Meta under keys
 * filled with one byte and serialise blobs in both forms.
 */
#include <string>

#include <gtest/gtest.h>

#include "internal/crypto/crypto.h"
#include "internal/engine/engine.h"
#include "internal/json/json.h"
#include "internal/relay/relay.h"
#include "internal/session/session.h"

namespace ploven::engine {
namespace {

// Every key byte takes the fill value, so KeyOf(7) and KeyOf(8) are distinct keys for the
// wrong-key cases.
crypto::Key KeyOf(uint8_t fill) {
  crypto::Key k;
  k.fill(fill);
  return k;
}

std::string BlobObject(const crypto::Blob& b) {
  json::Writer w;
  crypto::WriteBlob(w, b);
  return *w.Take();
}

// The blob object serialised once more, as a JSON string.
std::string BlobString(const crypto::Blob& b) {
  std::string out;
  // Quoting the object text gives the string form, e.g. {"n":"a"} becomes "{\"n\":\"a\"}".
  json::AppendQuoted(out, BlobObject(b), false);
  return out;
}

session::Meta Sample() {
  session::Meta m;
  m.SessionID = "sealed-id";
  m.Source = "claude";
  // These are characters the writer escapes, so the round trip also covers escaping inside the
  // sealed plaintext.
  m.Cwd = "/work/a<b>&c";
  m.Title = "Fix the flaky test";
  m.Host = "laptop";
  m.MessageCount = 12;
  m.Size = 3456;
  return m;
}

crypto::Blob Seal(std::string_view plaintext, const crypto::Key& key) {
  Result<crypto::Blob> b = crypto::Encrypt(plaintext, key);
  EXPECT_TRUE(b.ok());
  return *b;
}

relay::SessionRow Row(std::string id, std::string meta) {
  relay::SessionRow row;
  row.SessionID = std::move(id);
  row.Meta = std::move(meta);
  return row;
}

TEST(BlobFromRawTest, BothFormsGiveTheSameBlob) {
  const crypto::Blob b{"bm9uY2U=", "Y2lwaGVy"};
  for (const std::string& raw : {BlobObject(b), BlobString(b),
                                 std::string(R"( {"c":"Y2lwaGVy","x":[1],"n":"bm9uY2U="} )")}) {
    SCOPED_TRACE(raw);
    Result<crypto::Blob> got = blobFromRaw(raw);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->N, b.N);
    EXPECT_EQ(got->C, b.C);
  }
}

TEST(BlobFromRawTest, MissingMembersStayEmpty) {
  Result<crypto::Blob> got = blobFromRaw(R"("{\"n\":\"abc\"}")");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->N, "abc");
  EXPECT_EQ(got->C, "");
}

TEST(DecryptMetaTest, ObjectAndStringFormsOpenAlike) {
  const crypto::Key key = KeyOf(7);
  const crypto::Blob b = Seal(session::MarshalMeta(Sample()), key);
  for (const std::string& raw : {BlobObject(b), BlobString(b)}) {
    // An empty row id leaves the sealed SessionID in place, so the whole Meta must equal Sample().
    Result<session::Meta> got = DecryptMeta(Row("", raw), key);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, Sample());
  }
}

TEST(DecryptMetaTest, RowIdReplacesSealedId) {
  const crypto::Key key = KeyOf(7);
  const std::string raw = BlobObject(Seal(session::MarshalMeta(Sample()), key));
  Result<session::Meta> got = DecryptMeta(Row("row-id", raw), key);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->SessionID, "row-id");
  got = DecryptMeta(Row("", raw), key);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->SessionID, "sealed-id");
}

TEST(DecryptMetaTest, Failures) {
  const crypto::Key key = KeyOf(7);
  const crypto::Blob good = Seal(session::MarshalMeta(Sample()), key);
  struct Case {
    std::string name, raw, want;
  };
  // Empty input, null and an empty string all leave empty text for the decoder, hence one message;
  // a string form's text is decoded again, so "42" fails like 42, and a 23-byte nonce fails with
  // its own message.
  const Case cases[] = {
      {"missing or empty", "", "unexpected end of JSON input"},
      {"null", "null", "unexpected end of JSON input"},
      {"empty string", R"("")", "unexpected end of JSON input"},
      {"number", "42", "json: cannot unmarshal number into value of type Blob"},
      {"string holding a number", R"("42")",
       "json: cannot unmarshal number into value of type Blob"},
      {"string holding no JSON", R"("abc")",
       "invalid character 'a' looking for beginning of value at offset 0"},
      {"member of the wrong kind", R"({"n":1,"c":"x"})",
       "json: cannot unmarshal number into field Blob.n of type string"},
      {"wrong key", BlobObject(Seal(session::MarshalMeta(Sample()), KeyOf(8))),
       "decryption failed (wrong passphrase or corrupt data)"},
      {"string form, wrong key", BlobString(Seal(session::MarshalMeta(Sample()), KeyOf(8))),
       "decryption failed (wrong passphrase or corrupt data)"},
      {"short nonce", BlobObject({crypto::B64e(std::string(23, 'x')), good.C}), "bad nonce length"},
      {"plaintext not a summary", BlobObject(Seal("[1,2]", key)),
       "json: cannot unmarshal array into value of type Meta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The non-empty row id never comes into play, since each case fails before it would be
    // applied.
    Result<session::Meta> got = DecryptMeta(Row("id", c.raw), key);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

}  // namespace
}  // namespace ploven::engine
