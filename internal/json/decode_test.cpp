/*
 * Specifies the JSON decoder by example: string unescaping and UTF-8 repair, duplicate keys,
 * number conversion at the edges of double range, the source spans values record, exact error
 * texts, the nesting limit, DecodeFirst's reading of a single value, and Value's copy semantics.
 * Most tests run a table of inputs through Decode and compare a field, the compact re-encoding or
 * the error message.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "internal/json/json.h"

namespace ploven::json {
namespace {

// An encoding failure becomes a string rather than aborting, so the comparison after it reports a
// mismatch carrying the message; HTML escaping is off so expected texts stay readable.
std::string Compact(const Value& v) {
  Result<std::string> s = Encode(v, {.escape_html = false});
  return s.ok() ? *s : "ENCODE ERROR " + s.error().message();
}

struct StringCase {
  std::string name;
  std::string json;
  std::string want;
};

TEST(Decode, Strings) {
  // The three UTF-8 bytes of U+FFFD, put in place of each invalid byte and of each surrogate
  // escape that does not form a pair.
  const std::string fffd = "\xEF\xBF\xBD";
  // In "high then newline escape" the lookahead for a low half fails, so U+FFFD is written and \n
  // is then read as its own escape; in "high high low" the first high half is unpaired and the
  // second pairs with the low one. Invalid UTF-8 is replaced byte by byte: two bytes of a
  // truncated three-byte sequence give two U+FFFD, and an overlong three-byte form gives three.
  // The "0xff" literal is split because a C++ hex escape would swallow the following b.
  const StringCase cases[] = {
      {"plain", R"("abc")", "abc"},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"unicode escape", R"("\u00e9\u20AC")", "é€"},
      {"nul escape", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\ud83d\ude00")", "😀"},
      {"lone high at end", R"("\ud83d")", fffd},
      {"lone high then letter", R"("\ud83dx")", fffd + "x"},
      {"lone low", R"("\ude00")", fffd},
      {"high then non-surrogate escape", R"("\ud83d\u0041")", fffd + "A"},
      {"high then newline escape", R"("\ud83d\n")", fffd + "\n"},
      {"high high low", R"("\ud83d\ud83d\ude00")", fffd + "😀"},
      {"low high", R"("\ude00\ud83d")", fffd + fffd},
      {"valid multibyte", "\"é€😀\"", "é€😀"},
      {"invalid byte 0xff",
       "\"a\xff"
       "b\"",
       "a" + fffd + "b"},
      {"truncated sequence before quote", "\"a\xe3\x80\"", "a" + fffd + fffd},
      {"truncated sequence before escape", "\"\xe3\x80\\n\"", fffd + fffd + "\n"},
      {"overlong slash", "\"\xc0\xaf\"", fffd + fffd},
      {"overlong three bytes", "\"\xe0\x80\xaf\"", fffd + fffd + fffd},
      {"encoded surrogate", "\"\xed\xa0\x80\"", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"lone continuation", "\"\x80\"", fffd},
      {"DEL and space kept", "\"\x7f \"", "\x7f "},
      // Longer than one 8-byte block, so the fast scan hands over mid-run.
      {"long with escape", R"("0123456789abcdef\"0123456789")", "0123456789abcdef\"0123456789"},
      {"long with invalid byte",
       "\"0123456789abcdef\xff"
       "0123456789\"",
       "0123456789abcdef" + fffd + "0123456789"},
      {"long with multibyte", "\"0123456789ab€cdef0123456789\"", "0123456789ab€cdef0123456789"},
  };
  for (const auto& c : cases) {
    Result<Value> v = Decode(c.json);
    ASSERT_TRUE(v.ok()) << c.name << ": " << v.error().message();
    ASSERT_TRUE(v->is_string()) << c.name;
    EXPECT_EQ(v->as_string(), c.want) << c.name;
  }
}

TEST(Decode, ObjectKeysAreDecodedLikeStrings) {
  Result<Value> v = Decode("{\"a\\u0062\xff\":1}");
  ASSERT_TRUE(v.ok()) << v.error().message();
  ASSERT_EQ(v->as_object().size(), 1u);
  EXPECT_EQ(v->as_object()[0].key, "ab\xEF\xBF\xBD");
}

TEST(Decode, DuplicateKeysKeptInOrderLastWins) {
  // The object keeps every member in source order, Find returns the last member with the key, and
  // the encoder writes one member per key with that last value.
  Result<Value> v = Decode(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.ok()) << v.error().message();
  const Object& o = v->as_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].key, "a");
  EXPECT_EQ(o[1].key, "b");
  EXPECT_EQ(o[2].key, "a");
  ASSERT_NE(v->Find("a"), nullptr);
  EXPECT_EQ(v->Find("a")->as_number(), 3);
  EXPECT_EQ(v->Find("A"), nullptr);  // lookups are exact
  EXPECT_EQ(Compact(*v), R"({"a":3,"b":2})");
}

TEST(Decode, GetString) {
  Result<Value> v = Decode(R"({"s":"x","n":1,"s2":"y","s2":2})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->GetString("s"), "x");
  // GetString yields "" for a number, a missing key or a non-object value rather than failing.
  EXPECT_EQ(v->GetString("n"), "");
  EXPECT_EQ(v->GetString("s2"), "");  // the last member is a number
  EXPECT_EQ(v->GetString("missing"), "");
  EXPECT_EQ(Value::String("x").GetString("s"), "");
}

TEST(Decode, Structure) {
  // The cases show all four whitespace bytes being skipped, the encoder writing object keys in
  // sorted order here, and -0.0e0 keeping its sign as -0.
  const std::pair<std::string, std::string> cases[] = {
      {" \t\r\n[ 1 , true,false , null ] \n", "[1,true,false,null]"},
      {R"({"o":{},"a":[],"n":{"x":[{}]}})", R"({"a":[],"n":{"x":[{}]},"o":{}})"},
      {"\"\"", "\"\""},
      {"0", "0"},
      {"[-0.0e0]", "[-0]"},
  };
  for (const auto& [in, want] : cases) {
    Result<Value> v = Decode(in);
    ASSERT_TRUE(v.ok()) << in << ": " << v.error().message();
    EXPECT_EQ(Compact(*v), want) << in;
  }
}

struct NumberCase {
  std::string json;
  double want;
};

TEST(Decode, Numbers) {
  // 123456789012345 has 15 digits and takes the short integer path; 1234567890123456 has 16 and
  // goes through from_chars. 9007199254740993 lies midway between the doubles 9007199254740992 and
  // 9007199254740994, and the even one wins. For 1e-400 the leading digit's exponent is 0 and the
  // written one -400, a total below zero, so the out-of-range result reads as zero; 1e400 in the
  // error table totals 400 and fails.
  const NumberCase cases[] = {
      {"0", 0},
      {"-1", -1},
      {"123456789012345", 123456789012345.0},
      {"1234567890123456", 1234567890123456.0},
      {"9007199254740993", 9007199254740992.0},  // nearest double, ties to even
      {"0.1", 0.1},
      {"1.5e3", 1500},
      {"1E+2", 100},
      {"25e-1", 2.5},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"5e-324", 5e-324},
      {"1e-400", 0},  // underflow reads as zero, not as an error
      {"0.0000000000000000000000000000000000000001e-300", 0},
  };
  for (const auto& c : cases) {
    Result<Value> v = Decode(c.json);
    ASSERT_TRUE(v.ok()) << c.json << ": " << v.error().message();
    EXPECT_EQ(v->as_number(), c.want) << c.json;
  }
  // The sign is checked apart from the value, since -0 compares equal to 0: the short path negates
  // 0, and an underflow keeps the literal's minus.
  for (const char* neg : {"-0", "-0.0", "-1e-400"}) {
    Result<Value> v = Decode(neg);
    ASSERT_TRUE(v.ok()) << neg;
    EXPECT_EQ(v->as_number(), 0) << neg;
    EXPECT_TRUE(std::signbit(v->as_number())) << neg;
  }
}

TEST(Decode, SpansCoverValuesWithoutSurroundingSpace) {
  // The 20-digit number is too long for the integer path yet within double range, and the span of
  // "s" shows its escape as written, not decoded.
  const std::string text =
      R"(  { "big" : 12345678901234567890 , "s":"a\"b", "o" : { "x" : [1, 2] } }  )";
  Result<Value> v = Decode(text);
  ASSERT_TRUE(v.ok()) << v.error().message();
  auto raw = [&](const Value& x) { return text.substr(x.begin(), x.end() - x.begin()); };
  EXPECT_EQ(raw(*v), text.substr(2, text.size() - 4));
  EXPECT_EQ(raw(*v->Find("big")), "12345678901234567890");
  EXPECT_EQ(v->Find("big")->as_number(), 12345678901234567890.0);
  EXPECT_EQ(raw(*v->Find("s")), R"("a\"b")");
  EXPECT_EQ(raw(*v->Find("o")), R"({ "x" : [1, 2] })");
  EXPECT_EQ(raw(v->Find("o")->Find("x")->as_array()[1]), "2");
  EXPECT_EQ(Value::Number(1).begin(), 0u);
  EXPECT_EQ(Value::Number(1).end(), 0u);
}

struct ErrorCase {
  std::string json;
  std::string want;
};

TEST(Decode, Errors) {
  // Where input ends inside a number, literal or escape, the offset is the text's length, e.g. 3
  // for "1e-"; in {"a":1,} offset 7 is the closing brace. A number ends after a leading 0, so in
  // "01" the 1 is trailing text and in "[01]" a missing comma. A leading byte-order mark is not
  // skipped. Of several out-of-range numbers only the first is reported, and a later syntax error
  // takes precedence, since the range error is returned only once parsing completes.
  const ErrorCase cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t", "unexpected end of JSON input"},
      {R"({"a":[1,)", "unexpected end of JSON input"},
      {R"({"a")", "unexpected end of JSON input"},
      {R"("abc)", "unexpected end of JSON input"},
      {"[", "unexpected end of JSON input"},
      // Inside a number, literal or escape the end reads as a blank.
      {"-", "invalid character ' ' in numeric literal at offset 1"},
      {"1.", "invalid character ' ' after decimal point in numeric literal at offset 2"},
      {"1e", "invalid character ' ' in exponent of numeric literal at offset 2"},
      {"1e-", "invalid character ' ' in exponent of numeric literal at offset 3"},
      {"tru", "invalid character ' ' in literal true (expecting 'e') at offset 3"},
      {"[n", "invalid character ' ' in literal null (expecting 'u') at offset 2"},
      {R"("\)", "invalid character ' ' in string escape code at offset 2"},
      {R"("\u12)", "invalid character ' ' in \\u hexadecimal character escape at offset 5"},
      // Grammar.
      {R"({"a":1,})",
       "invalid character '}' looking for beginning of object key string at offset 7"},
      {"{,}", "invalid character ',' looking for beginning of object key string at offset 1"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string at offset 1"},
      {"[1,]", "invalid character ']' looking for beginning of value at offset 3"},
      {R"({"a" 1})", "invalid character '1' after object key at offset 5"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair at offset 7"},
      {"[1 2]", "invalid character '2' after array element at offset 3"},
      {"[1}", "invalid character '}' after array element at offset 2"},
      {"1 2", "invalid character '2' after top-level value at offset 2"},
      {"{} x", "invalid character 'x' after top-level value at offset 3"},
      {"01", "invalid character '1' after top-level value at offset 1"},
      {"[01]", "invalid character '1' after array element at offset 2"},
      {"-x", "invalid character 'x' in numeric literal at offset 1"},
      {"+1", "invalid character '+' looking for beginning of value at offset 0"},
      {".5", "invalid character '.' looking for beginning of value at offset 0"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal at offset 2"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal at offset 3"},
      {"NaN", "invalid character 'N' looking for beginning of value at offset 0"},
      {"nul1", "invalid character '1' in literal null (expecting 'l') at offset 3"},
      {"falsy", "invalid character 'y' in literal false (expecting 'e') at offset 4"},
      {"truex", "invalid character 'x' after top-level value at offset 4"},
      {"'a'", "invalid character '\\'' looking for beginning of value at offset 0"},
      // Strings.
      {"\"a\nb\"", "invalid character '\\n' in string literal at offset 2"},
      {"\"\x01\"", "invalid character '\\x01' in string literal at offset 1"},
      {"\"0123456789\t\"", "invalid character '\\t' in string literal at offset 11"},
      {R"("\q")", "invalid character 'q' in string escape code at offset 2"},
      {R"("\U0041")", "invalid character 'U' in string escape code at offset 2"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape at offset 5"},
      {R"("\ud83d\u12x4")",
       "invalid character 'x' in \\u hexadecimal character escape at offset 11"},
      // Bytes outside strings are characters of their own.
      {"\xff", "invalid character 'ÿ' looking for beginning of value at offset 0"},
      {"[\x80]", "invalid character '\\u0080' looking for beginning of value at offset 1"},
      {"\x7f", "invalid character '\\x7f' looking for beginning of value at offset 0"},
      {"\xef\xbb\xbf{}", "invalid character 'ï' looking for beginning of value at offset 0"},
      // Out of double range: reported only when the syntax is fine.
      {"1e400", "json: cannot unmarshal number 1e400 into value of type float64"},
      {"[-1e400, 1E999]", "json: cannot unmarshal number -1e400 into value of type float64"},
      {"[1e400, x]", "invalid character 'x' looking for beginning of value at offset 8"},
      {"[1e400] x", "invalid character 'x' after top-level value at offset 8"},
  };
  for (const auto& c : cases) {
    Result<Value> v = Decode(c.json);
    ASSERT_FALSE(v.ok()) << c.json;
    EXPECT_EQ(v.error().message(), c.want) << c.json;
  }
}

// 10000 matches the decoder's depth limit: the check runs before each container is pushed, so the
// 10000th bracket opens fine and the 10001st, at offset 10000, is refused.
TEST(Decode, NestingLimit) {
  const size_t limit = 10000;
  std::string ok = std::string(limit, '[') + std::string(limit, ']');
  {
    Result<Value> v = Decode(ok);
    ASSERT_TRUE(v.ok()) << v.error().message();
    // Encoding and destroying such a value must not exhaust the stack.
    Result<std::string> s = Encode(*v);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, ok);
  }
  std::string objects;
  // Nested objects count toward the same depth, each level entered through a member value rather
  // than an array element.
  for (size_t k = 0; k < limit; k++) objects += "{\"a\":";
  objects += "1" + std::string(limit, '}');
  EXPECT_TRUE(Decode(objects).ok());

  std::string deep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  Result<Value> v = Decode(deep);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().message(), "invalid character '[' exceeded max depth at offset 10000");
}

struct FirstCase {
  std::string json;
  std::string want;  // compact encoding, or the error message
  bool ok;
};

TEST(DecodeFirst, ReadsOneValue) {
  // DecodeFirst stops after one value without looking at what follows, so "truefalse" reads true,
  // while "12" is still one number because digits are read greedily. Text ending before any value
  // gives the bare "EOF" message, and text ending inside one gives "unexpected EOF", both without
  // offsets. A range error still fails the call even though the trailing x is never examined.
  const FirstCase cases[] = {
      {R"( {"a":1} {"b":2})", R"({"a":1})", true},
      {"1x", "1", true},
      {"[1,2]]", "[1,2]", true},
      {"truefalse", "true", true},
      {"12", "12", true},
      {"\"a\" garbage \xff", "\"a\"", true},
      {"", "EOF", false},
      {" \r\n\t ", "EOF", false},
      {R"({"a":)", "unexpected EOF", false},
      {"-", "unexpected EOF", false},
      {"1.", "unexpected EOF", false},
      {"tr", "unexpected EOF", false},
      {R"("ab)", "unexpected EOF", false},
      {R"("\u00)", "unexpected EOF", false},
      {"  [", "unexpected EOF", false},
      {"[1,}", "invalid character '}' looking for beginning of value at offset 3", false},
      {"x", "invalid character 'x' looking for beginning of value at offset 0", false},
      {"1e400 x", "json: cannot unmarshal number 1e400 into value of type float64", false},
  };
  for (const auto& c : cases) {
    Result<Value> v = DecodeFirst(c.json);
    ASSERT_EQ(v.ok(), c.ok) << c.json;
    EXPECT_EQ(c.ok ? Compact(*v) : v.error().message(), c.want) << c.json;
  }
}

TEST(Value, Basics) {
  EXPECT_TRUE(Value().is_null());
  EXPECT_EQ(Value().type_name(), "null");
  EXPECT_EQ(Value::Bool(true).type_name(), "bool");
  EXPECT_EQ(Value::Number(1).type_name(), "number");
  EXPECT_EQ(Value::String("").type_name(), "string");
  EXPECT_EQ(Value::MakeArray().type_name(), "array");
  EXPECT_EQ(Value::MakeObject().type_name(), "object");
  EXPECT_EQ(Value::MakeArray().Find("a"), nullptr);

  // Copies are deep; moves leave the copy intact.
  Value a = Value::MakeObject({{"k", Value::MakeArray({Value::String("x")})}});
  Value b = a;
  b.as_object()[0].value.as_array()[0] = Value::Number(2);
  EXPECT_EQ(Compact(a), R"({"k":["x"]})");
  Value c = std::move(b);
  EXPECT_EQ(Compact(c), R"({"k":[2]})");
  EXPECT_EQ(Compact(a), R"({"k":["x"]})");
}

}  // namespace
}  // namespace ploven::json
