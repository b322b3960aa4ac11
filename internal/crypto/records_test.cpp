/*
 * Round-trips Blob and KdfParams through the JSON writer and decoder, and decodes a Blob held as a
 * member of a larger record through BlobField.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/crypto/crypto.h"

namespace ploven::crypto {
namespace {

TEST(RecordsTest, BlobJson) {
  json::Writer w;
  WriteBlob(w, Blob{"nonce+/=", "box<&>"});
  Result<std::string> text = w.Take();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"n":"nonce+/=","c":"box\u003c\u0026\u003e"})");

  // The "C" key still fills the c member, so field matching here ignores case, and the unknown
  // "extra" member is skipped.
  const std::string src = R"({"C":"box","extra":1,"n":"nonce"})";
  Result<json::Value> v = json::Decode(src);
  ASSERT_TRUE(v.ok());
  Blob blob;
  ASSERT_TRUE(DecodeBlob(*v, src, &blob).ok());
  EXPECT_EQ(blob.N, "nonce");
  EXPECT_EQ(blob.C, "box");
}

TEST(RecordsTest, BlobAsRecordMember) {
  const std::string src = R"({"meta":{"n":"a","c":"b"},"id":"x"})";
  Result<json::Value> v = json::Decode(src);
  ASSERT_TRUE(v.ok());
  Blob meta;
  std::string id;
  const json::Field fields[] = {BlobField("meta", &meta), json::StringField("id", &id)};
  ASSERT_TRUE(json::DecodeRecord(*v, src, "Row", fields).ok());
  EXPECT_EQ(meta.N, "a");
  EXPECT_EQ(meta.C, "b");
  EXPECT_EQ(id, "x");
}

TEST(RecordsTest, KdfParamsJson) {
  json::Writer w;
  // The expected text fixes the member order and writes all four numbers as bare integers.
  WriteKdfParams(w, Params(std::string(16, '\0')));
  Result<std::string> text = w.Take();
  ASSERT_TRUE(text.ok());
  const std::string want =
      R"({"salt":"AAAAAAAAAAAAAAAAAAAAAA==","opslimit":2,"memlimit":67108864,"alg":2,"keybytes":32})";
  EXPECT_EQ(*text, want);

  Result<json::Value> v = json::Decode(want);
  ASSERT_TRUE(v.ok());
  KdfParams back;
  ASSERT_TRUE(DecodeKdfParams(*v, want, &back).ok());
  EXPECT_EQ(back.Salt, "AAAAAAAAAAAAAAAAAAAAAA==");
  EXPECT_EQ(back.Opslimit, 2);
  EXPECT_EQ(back.Memlimit, 67108864);
  EXPECT_EQ(back.Alg, 2);
  EXPECT_EQ(back.Keybytes, 32);
}

}  // namespace
}  // namespace ploven::crypto
