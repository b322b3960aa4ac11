/*
 * Tests the body parsers on whole request texts. Meta and chunk content keep their raw text
 * whether sent as an object or a string, and integers beyond a double's exact range survive. An
 * append without chunks is accepted with its base_size, and overflowing sizes give their own
 * messages. KDF parameters come back in canonical order, and bad salts are refused.
 */
#include "server/body.h"

#include <gtest/gtest.h>

namespace ploven::server {
namespace {

// Sixty-four hex characters, used as the content_hash of every body here.
const std::string kHash(64, 'e');

TEST(BodyTest, ReplaceKeepsMetaAndContentRawInEitherForm) {
  // The spacing inside meta and the escape are kept as sent, and the extra member in the second
  // chunk's object does not get it refused.
  std::string body = R"({"meta" : {"c":"x", "n":"\u00e9"} ,"content_hash":")" + kHash +
                     R"(","size":9007199254740993,"device":"pc","chunks":[)"
                     R"({"content":"as text","plain_size":9007199254740992},)"
                     R"({"content":{"n":"1","c":"2","extra":[1]},"plain_size":1}]})";
  auto w = ParseReplace(body);
  ASSERT_TRUE(w) << w.error().message();
  EXPECT_EQ(w->meta, R"({"c":"x", "n":"\u00e9"})");
  EXPECT_EQ(w->size, 9007199254740993);  // beyond a double's exact range
  EXPECT_EQ(w->device, "pc");
  ASSERT_EQ(w->chunks.size(), 2u);
  EXPECT_EQ(w->chunks[0].content, "\"as text\"");
  EXPECT_EQ(w->chunks[0].plain_size, 9007199254740992);
  EXPECT_EQ(w->chunks[1].content, R"({"n":"1","c":"2","extra":[1]})");
}

TEST(BodyTest, EmptyTranscriptsAndEmptyAppendsAreConsistent) {
  auto empty = ParseReplace(R"({"meta":"m","content_hash":")" + kHash +
                            R"(","size":0,"chunks":[{"content":"c","plain_size":0}]})");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->device, "");
  auto none = ParseAppend(R"({"meta":"m","content_hash":")" + kHash +
                          R"(","size":5,"chunks":[],"base_size":5})");
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->base_size, 5);
}

TEST(BodyTest, SizesOverflowingTheirSumAreRefused) {
  std::string max = "9223372036854775807";
  // Each value fits in int64 alone, but INT64_MAX plus 1 does not, so the check on the sum fails.
  // Below, a size of 2^63 already fails as an integer.
  auto w = ParseReplace(R"({"meta":"m","content_hash":")" + kHash + R"(","size":)" + max +
                        R"(,"chunks":[{"content":"c","plain_size":)" + max +
                        R"(},{"content":"c","plain_size":1}]})");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "chunk plain sizes overflow");
  auto big = ParseReplace(R"({"meta":"m","content_hash":")" + kHash +
                          R"(","size":9223372036854775808,"chunks":[]})");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "\"size\" must be a non-negative integer");
}

TEST(BodyTest, KdfParametersBecomeCanonical) {
  auto kdf = ParseKdf(R"({"keybytes":32, "alg":2,"memlimit":67108864,"opslimit":2,)"
                      R"("salt":"AAAAAAAAAAAAAAAAAAAAAA==","note":"ignored"})");
  ASSERT_TRUE(kdf) << kdf.error().message();
  EXPECT_EQ(
      *kdf,
      R"({"salt":"AAAAAAAAAAAAAAAAAAAAAA==","opslimit":2,"memlimit":67108864,"alg":2,"keybytes":32})");
  // Only the standard base64 forms AAA= and AA== are valid. The others have too much padding, a
  // bad length, padding mid-text or URL-safe characters.
  for (std::string salt : {"AAA=", "AA==", "A===", "AAAA=", "AA=A", "-_AA"}) {
    auto r =
        ParseKdf(R"({"salt":")" + salt + R"(","opslimit":2,"memlimit":1,"alg":2,"keybytes":32})");
    bool valid = salt == "AAA=" || salt == "AA==";
    EXPECT_EQ(r.ok(), valid) << salt;
  }
}

}  // namespace
}  // namespace ploven::server
