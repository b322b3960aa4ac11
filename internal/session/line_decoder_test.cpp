#include <gtest/gtest.h>

#include "internal/session/line_decoder.h"
#include "internal/session/skim.h"
#include "internal/session/test_util.h"

namespace ploven::session {
namespace {

// For rows whose want is nullopt, out is unspecified and is not compared. "Bad hex" and a trailing
// backslash are left for json::Decode to reject rather than rewritten.
TEST(RepairLine, RewritesWhatJsonDecodeReadsAsReplacement) {
  const struct {
    std::string_view name, in;
    std::optional<std::string_view> want;  // nullopt: nothing to change
  } cases[] = {
      {"clean", R"({"a":"b\u00e9\n"})", std::nullopt},
      {"pair kept", R"({"a":"\ud83d\ude00"})", std::nullopt},
      {"lone high", R"({"a":"x\ud83dy"})", R"({"a":"x\ufffdy"})"},
      {"lone low", R"({"a":"\uDC00"})", R"({"a":"\ufffd"})"},
      {"high then high", R"({"a":"\ud83d\ud83d\ude00"})", R"({"a":"\ufffd\ud83d\ude00"})"},
      {"high then other escape", R"({"a":"\ud83d\u0041"})", R"({"a":"\ufffd\u0041"})"},
      {"escaped backslash", R"({"a":"\\ud83d"})", std::nullopt},
      {"escaped backslash then escape", R"({"a":"\\\ud83d"})", R"({"a":"\\\ufffd"})"},
      {"invalid bytes", "{\"a\":\"\xFF\xC3\"}", "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      {"cut sequence", "{\"a\":\"\xF0\x9F\x98\"}",
       "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      {"valid multibyte", "{\"a\":\"\xF0\x9F\x98\x80\"}", std::nullopt},
      {"bad hex left alone", R"({"a":"\ud8zz"})", std::nullopt},
      {"backslash at the end", "{\"a\":\"\\", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool changed = repairLine(c.in, &out);
    EXPECT_EQ(changed, c.want.has_value()) << c.name;
    if (changed && c.want) {
      EXPECT_EQ(out, *c.want) << c.name;
    }
  }
}

// Trace: {"a":1} goes fast. The lone surrogate and the 0xFF byte are each repaired. 1e400 and the
// 30-digit integer are rejected by simdjson and unchanged by repair, so both go to json::Decode,
// which still yields objects. "[1]" fails the "{" check and is counted nowhere, so there are 4
// objects.
TEST(LineDecoder, WhichPathDecodedTheLine) {
  LineDecoder dec;
  int objects = 0;
  auto decode = [&](std::string_view line) {
    test::PaddedLine p(line);
    dec.Decode(p.view(), [&](auto, auto) { objects++; });
  };
  decode(R"({"a":1})");
  decode(R"({"a":"\ud83d"})");
  decode("{\"a\":\"\xFF\"}");
  decode(R"({"a":1e400})");
  decode(R"({"a":123456789012345678901234567890})");
  decode(R"([1])");  // not even looked at
  EXPECT_EQ(objects, 4);
  EXPECT_EQ(dec.stats().fast, 1u);
  EXPECT_EQ(dec.stats().repaired, 2u);
  EXPECT_EQ(dec.stats().full, 2u);
}

}  // namespace
}  // namespace ploven::session

namespace ploven::session {
namespace {

TEST(SkimLine, KeepsWhatTheReadersReadAndTheKindOfTheRest) {
  json::Value v;
  ASSERT_TRUE(skimLine(
      R"({"type":"user","big":"xxx","message":{"content":[{"type":"tool_result","content":"huge"},)"
      R"("s",7,[1]],"x":1},"payload":"str","git":{"branch":"b","other":[1]},"n":1,"cwd":[2],)"
      R"("cwd":{"a":"b"},"instructions":null,"c\u0077d":"\ud83d"})",
      &v));
  Result<std::string> text = json::Encode(v);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(
      *text,
      "{\"cwd\":\"\xEF\xBF\xBD\",\"git\":"
      R"({"branch":"b"},"instructions":null,)"
      R"("message":{"content":[{"type":"tool_result"},"s",0,[]]},"payload":"","type":"user"})");
  // The duplicated key keeps every occurrence, in order.
  ASSERT_TRUE(v.is_object());
  int cwds = 0;
  for (const json::Member& m : v.as_object()) cwds += m.key == "cwd";
  EXPECT_EQ(cwds, 3);
}

// Rejected are every malformed form json::Decode refuses, plus 1e400 (out of range) and 1e301,
// which fits in a double but lies beyond what the skim can prove. Accepted are an underflowing
// 1e-400, 1e299, spaces around tokens and raw invalid bytes such as \xFF.
TEST(SkimLine, RejectsWhatJsonDecodeRejectsAndDoubtfulNumbers) {
  for (std::string_view line : {
           R"({"a":"b")", R"({"a":"b"} x)", R"({"a":"\q"})", "{\"a\":\"\x01\"}", R"({"a":01})",
           R"({"a":1.})", R"({"a":-})", R"({"a":tru})", R"({"a":[1,]})", R"({"a" 1})",
           R"({"a":1,})", R"({"a":"\u12"})", R"({'a':1})", R"({"a":1e400})",
           R"({"a":1e301})",  // within range, but not provably so
       }) {
    json::Value v;
    EXPECT_FALSE(skimLine(line, &v)) << line;
  }
  for (std::string_view line : {R"({"a":1e-400,"b":-0.5E+3,"c":1e299,"d":[true,false,null]})",
                                "{\"a\":\"\xFF\x7F\",\"b\" : { } , \"c\":[ ]}\t"}) {
    json::Value v;
    EXPECT_TRUE(skimLine(line, &v)) << line;
  }
}

}  // namespace
}  // namespace ploven::session
