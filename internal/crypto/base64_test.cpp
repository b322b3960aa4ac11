#include <gtest/gtest.h>

#include <string>

#include "internal/crypto/crypto.h"

namespace ploven::crypto {
namespace {

TEST(B64Test, Encode) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
      {"abc", "YWJj"}, {"\xfb\xff", "+/8="}, {std::string(16, '\0'), "AAAAAAAAAAAAAAAAAAAAAA=="},
  };
  for (const Case& c : cases) EXPECT_EQ(B64e(c.in), c.want) << c.in;
}

// Where faults are reported: a quantum cut short by the end of the input at
// its first character (counted back over the characters it holds, not over
// line breaks), a missing second "=" at the input's end, a wrong one at the
// first "=", and anything after the padding at its own offset.
TEST(B64Test, Decode) {
  struct Case {
    std::string in;
    std::string want;  // when err < 0
    int err;           // offset of the fault, or -1
  };
  const Case cases[] = {
      {"", "", -1},
      {"\n", "", -1},
      {"YQ==", "a", -1},
      {"YWI=", "ab", -1},
      {"YWJj", "abc", -1},
      {"YWJjYWJj", "abcabc", -1},
      {"YR==", "a", -1},  // leftover bits are not checked
      {"YWJ=", "ab", -1},
      {"YW\nJj", "abc", -1},
      {"\r\nYWJj\r\n", "abc", -1},
      {"YQ=\r\n=\n", "a", -1},
      {"Y", "", 0},
      {"YQ", "", 0},
      {"YWJ", "", 0},
      {"Y\nQ", "", 1},
      {"YWJjY", "", 4},
      {"YWJjYQ", "", 4},
      {"YQ=", "", 3},
      {"YQ=\n", "", 4},
      {"YQ=a", "", 2},
      {"Y===", "", 1},
      {"====", "", 0},
      {"YWJj=", "", 4},
      {"!!!!", "", 0},
      {"YW Jj", "", 2},
      {"YQ-_", "", 2},
      {"YWJj\xff", "", 4},
      {"YQ==YQ==", "", 4},
      {"YWI=YQ==", "", 4},
      {"YWI==", "", 4},
      {"YQ===", "", 4},
      {"YQ==\nx", "", 5},
  };
  for (const Case& c : cases) {
    Result<std::string> got = B64d(c.in);
    if (c.err < 0) {
      ASSERT_TRUE(got.ok()) << c.in << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.in;
    } else {
      ASSERT_FALSE(got.ok()) << c.in;
      EXPECT_EQ(got.error().message(), "illegal base64 data at input byte " + std::to_string(c.err))
          << c.in;
    }
  }
}

// Large inputs are encoded in pieces; the pieces must join seamlessly.
TEST(B64Test, RoundTripAcrossEncoderPieces) {
  std::string data(3 * 1024 * 1024 + 5, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  const std::string text = B64e(data);
  EXPECT_EQ(text.size(), (data.size() + 2) / 3 * 4);
  Result<std::string> back = B64d(text);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(*back == data);
}

}  // namespace
}  // namespace ploven::crypto
