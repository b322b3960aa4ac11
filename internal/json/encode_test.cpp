/*
 * These tests pin the encoder's exact output. They cover string escaping with and without HTML
 * escaping, the plain and exponent number forms, and the default text form of decoded values. They
 * also check the Writer's comma and indentation layout, the error for non-finite numbers, and key
 * ordering with duplicates. Some cases decode text and encode it again, showing that input escapes
 * and number spellings are not preserved.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "internal/json/json.h"

namespace ploven::json {
namespace {

struct QuoteCase {
  std::string in;
  std::string html;    // with escape_html
  std::string nohtml;  // without
};

TEST(AppendQuoted, Escaping) {
  const QuoteCase cases[] = {
      {"", R"("")", R"("")"},
      {"plain text", R"("plain text")", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      // Only \n, \r and \t get short escapes; other control bytes use \u00XX.
      {"\b\f", R"("\u0008\u000c")", R"("\u0008\u000c")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"",
       "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a&b>", R"("\u003ca\u0026b\u003e")", R"("<a&b>")"},
      {"\u2028x\u2029", R"("\u2028x\u2029")", R"("\u2028x\u2029")"},
      {"é€😀\u2027\u202a", "\"é€😀\u2027\u202a\"", "\"é€😀\u2027\u202a\""},
      {"a\xff"
       "b",
       R"("a\ufffdb")", R"("a\ufffdb")"},
      {"a\xe3\x80", R"("a\ufffd\ufffd")", R"("a\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\"", "\"\xef\xbf\xbd\""},
      // Longer than one 8-byte block.
      {"0123456789abcdef<0123456789\n", R"("0123456789abcdef\u003c0123456789\n")",
       R"("0123456789abcdef<0123456789\n")"},
      {"0123456789abcdef0123456789\xff", R"("0123456789abcdef0123456789\ufffd")",
       R"("0123456789abcdef0123456789\ufffd")"},
  };
  for (const auto& c : cases) {
    // a starts with "x" to check that AppendQuoted appends instead of overwriting.
    std::string a = "x", b;
    AppendQuoted(a, c.in, true);
    AppendQuoted(b, c.in, false);
    EXPECT_EQ(a, "x" + c.html) << c.in;
    EXPECT_EQ(b, c.nohtml) << c.in;
  }
}

TEST(AppendNumber, ShortestForm) {
  // The plain form stops at 1e21 and below 1e-6. For 2^60 the shortest digits are 1152921504606847
  // with the decimal point after 19 digits, so three zeros are filled in.
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {1.5, "1.5"},
      {2.0, "2"},
      {123.456, "123.456"},
      {0.000123, "0.000123"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1.5e21, "-1.5e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.5e-10, "1.5e-10"},
      {123456789012345678.0, "123456789012345680"},
      {1152921504606846976.0, "1152921504606847000"},  // 2^60: shortest digits, zero filled
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [d, want] : cases) {
    std::string s = "x";
    AppendNumber(s, d);
    EXPECT_EQ(s, "x" + want) << want;
  }
}

// The default form switches to exponent form earlier than the encoder: 1234567 has exponent 6 and
// prints as 1.234567e+06. Its exponents keep two digits, as in 1e-07.
TEST(FormatDefault, DefaultForm) {
  auto decoded = [](const std::string& json) {
    Result<Value> v = Decode(json);
    EXPECT_TRUE(v.ok()) << json;
    return v.ok() ? FormatDefault(&*v) : "";
  };
  // A null pointer and a decoded null both print as <nil>.
  EXPECT_EQ(FormatDefault(nullptr), "<nil>");
  const std::pair<std::string, std::string> cases[] = {
      {"null", "<nil>"},
      {"true", "true"},
      {"false", "false"},
      {R"("1.2.3 <x>")", "1.2.3 <x>"},
      {"1", "1"},
      {"2.5", "2.5"},
      {"-0", "-0"},
      {"123456", "123456"},
      {"1e6", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"1e21", "1e+21"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1e-7", "1e-07"},
      {"1.5e300", "1.5e+300"},
      {R"([1,"a",null,[]])", "[1 a <nil> []]"},
      {R"({"b":1,"a":{"c":true},"b":2})", "map[a:map[c:true] b:2]"},
      {"{}", "map[]"},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(decoded(json), want) << json;
}

// The same calls are made under both option sets. The compact run uses the defaults, so '<' in a
// key and '&' in a string are escaped. The indented run keeps empty containers as "[]" and "{}"
// and inserts Raw text unindented.
TEST(Writer, CompactAndIndentLayout) {
  auto build = [](EncodeOptions opts) {
    Writer w(opts);
    w.BeginObject();
    w.Key("a").Int(1);
    w.Key("b").BeginArray().EndArray();
    w.Key("c").BeginObject().EndObject();
    w.Key("d").BeginArray().Int(1).BeginObject().Key("e").Null().EndObject().EndArray();
    w.Key("f<").String("x&y").Key("g").Bool(false).Key("h").Raw(R"({"r":1})");
    w.EndObject();
    return w.Take();
  };
  Result<std::string> compact = build({});
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(
      *compact,
      R"({"a":1,"b":[],"c":{},"d":[1,{"e":null}],"f\u003c":"x\u0026y","g":false,"h":{"r":1}})");
  Result<std::string> indented = build({.escape_html = false, .indent = true});
  ASSERT_TRUE(indented.ok());
  EXPECT_EQ(*indented,
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [],\n"
            "  \"c\": {},\n"
            "  \"d\": [\n"
            "    1,\n"
            "    {\n"
            "      \"e\": null\n"
            "    }\n"
            "  ],\n"
            "  \"f<\": \"x&y\",\n"
            "  \"g\": false,\n"
            "  \"h\": {\"r\":1}\n"
            "}");
}

TEST(Writer, ScalarsAtTopLevel) {
  // With no open container no comma or newline is added, so indent makes no difference at top
  // level.
  const std::pair<std::function<void(Writer&)>, std::string> cases[] = {
      {[](Writer& w) { w.Int(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808"},
      {[](Writer& w) { w.Number(-2.5); }, "-2.5"},
      {[](Writer& w) { w.String("\u2028"); }, R"("\u2028")"},
      {[](Writer& w) { w.BeginArray().EndArray(); }, "[]"},
  };
  for (const auto& [write, want] : cases) {
    for (bool indent : {false, true}) {
      Writer w({.indent = indent});
      write(w);
      Result<std::string> s = w.Take();
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(*s, want);
    }
  }
}

TEST(Writer, NonFiniteNumbersFail) {
  const std::pair<double, std::string> cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& [d, want] : cases) {
    Writer w;
    // Number(1) succeeds, d sets the error, and the trailing NaN leaves that first message
    // unchanged.
    w.BeginArray().Number(1).Number(d).Number(std::nan("")).EndArray();
    Result<std::string> s = w.Take();
    ASSERT_FALSE(s.ok()) << want;
    EXPECT_EQ(s.error().message(), want);  // the first one counts
  }
  // The same error comes through Encode, where Write reaches Number.
  Result<std::string> s =
      Encode(Value::MakeObject({{"x", Value::Number(std::numeric_limits<double>::infinity())}}));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "json: unsupported value: +Inf");
}

TEST(Encode, KeysSortedByBytesLastDuplicateWins) {
  // Keys sort by byte value: "" < "Z" < "a" < "aa" < "b" < "\x7f" < "é", since é begins with a
  // byte above 0x7F. Of the three "a" members the last, 9, wins.
  Value v = Value::MakeObject({
      {"b", Value::Number(1)},
      {"é", Value::Number(2)},
      {"a", Value::Number(3)},
      {"\x7f", Value::Number(4)},
      {"Z", Value::Number(5)},
      {"a", Value::Number(6)},
      {"", Value::Number(7)},
      {"aa", Value::Number(8)},
      {"a", Value::Number(9)},
  });
  Result<std::string> s = Encode(v);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, "{\"\":7,\"Z\":5,\"a\":9,\"aa\":8,\"b\":1,\"\x7f\":4,\"é\":2}");
}

TEST(Encode, ReencodesDecodedText) {
  // Numbers are rewritten in shortest form: 2.50 becomes 2.5 and 1E2 becomes 100.
  // 12345678901234567890 keeps 17 shortest digits and is filled with three zeros. The invalid byte
  // and the lone surrogate escape each become U+FFFD, which is written unescaped.
  const std::pair<std::string, std::string> cases[] = {
      // Escapes of the input are not preserved; <>& stay as they are.
      {R"({"x":"\u00e9\/<>&","n":2.50,"m":1E2,"cwd":"C:\\w"})",
       R"({"cwd":"C:\\w","m":100,"n":2.5,"x":"é/<>&"})"},
      {"{\"s\":\"\xff\\ud800\"}", "{\"s\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      {R"([{"b":[true,null],"a":{}},-0,12345678901234567890])",
       R"([{"a":{},"b":[true,null]},-0,12345678901234567000])"},
  };
  for (const auto& [in, want] : cases) {
    Result<Value> v = Decode(in);
    ASSERT_TRUE(v.ok()) << in;
    // escape_html is off, so <, > and & stay as they are.
    Result<std::string> s = Encode(*v, {.escape_html = false});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, want) << in;
  }
}

TEST(Encode, IndentedValue) {
  // Keys are sorted at every level, and the nested empty containers close on their own line.
  Result<Value> v = Decode(R"({"b":[1,[]],"a":{"c":{}}})");
  ASSERT_TRUE(v.ok());
  Result<std::string> s = Encode(*v, {.indent = true});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s,
            "{\n"
            "  \"a\": {\n"
            "    \"c\": {}\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    []\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace ploven::json
