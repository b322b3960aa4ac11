/*
 * Checks the record decoder from end to end: EqualFold by itself, then DecodeRecord through Fill,
 * which decodes a JSON text and binds the five built-in field kinds to a Config. Every case starts
 * from a fresh Config whose members hold sentinel values ("unset", -7, false). That lets a case
 * tell a field that was left alone from one that was written. RecordCase lists the expected error
 * and the expected value of each field, and its defaults repeat the same sentinels. The later
 * tests cover exact-over-folded field choice, custom field callbacks and values built in memory
 * with no source text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/json/json.h"

namespace ploven::json {
namespace {

// These defaults must match the ones in RecordCase, because a case names only the fields it
// expects to change.
struct Config {
  std::string server_url = "unset";
  int64_t offset = -7;
  double ratio = -7;
  bool cache = false;
  std::string raw = "unset";
};

// Decodes `json` into a Config; returns the error message or "".
std::string Fill(const std::string& json, Config& c) {
  // A decode failure gets the "decode: " prefix so it cannot be mistaken for a DecodeRecord error;
  // no case here expects it.
  Result<Value> v = Decode(json);
  if (!v.ok()) return "decode: " + v.error().message();
  // The fields hold pointers into c. DecodeRecord takes the first match in array order, so order
  // would matter only if two names folded equal; none here do.
  const Field fields[] = {
      StringField("server_url", &c.server_url),
      Int64Field("offset", &c.offset),
      DoubleField("ratio", &c.ratio),
      BoolField("cache", &c.cache),
      RawField("raw", &c.raw),
  };
  // The JSON text is passed as src, so Int64Field and RawField can read each member's literal from
  // its span in it.
  Status st = DecodeRecord(*v, json, "Config", fields);
  return st.ok() ? "" : st.error().message();
}

// Each pair is checked both ways because EqualFold folds both sides by the same rule. For "["
// against "{", FoldAt subtracts 'a'-'A' only for a..z, so 0x7B stays 0x7B and differs from 0x5B.
TEST(EqualFold, Cases) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"server_url", "SERVER_URL", true},
      {"server_url", "Server_Url", true},
      {"server_url", "server-url", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"k", "\u212A", true},  // Kelvin sign
      {"K", "\u212A", true},
      {"s", "\u017F", true},  // long s
      {"key_size", "\u212Aey_\u017Fize", true},
      {"é", "É", false},  // only the two specials fold beyond ASCII
      {"é", "é", true},
      {"ab", "a", false},
      {"", "", true},
      {"\xff", "\xfe", false},
      {"\xff", "\xff", true},
      {"\xff", "\xEF\xBF\xBD", false},
  };
  for (const auto& [a, b, want] : cases) {
    EXPECT_EQ(EqualFold(a, b), want) << a << " ~ " << b;
    EXPECT_EQ(EqualFold(b, a), want) << b << " ~ " << a;
  }
}

// err "" means success. The other defaults equal Config's sentinels, so an unnamed field is
// expected to stay untouched.
struct RecordCase {
  std::string name;
  std::string json;
  std::string err = "";
  std::string server_url = "unset";
  int64_t offset = -7;
  double ratio = -7;
  bool cache = false;
  std::string raw = "unset";
};

// Members are applied in order, each overwriting the last, so with duplicate or folded keys the
// last one wins. An error does not stop the loop; only the first error is kept.
TEST(DecodeRecord, Members) {
  const RecordCase cases[] = {
      {.name = "all kinds",
       .json = R"({"server_url":"u","offset":5,"ratio":2.5,"cache":true,"raw":[1]})",
       .server_url = "u",
       .offset = 5,
       .ratio = 2.5,
       .cache = true,
       .raw = "[1]"},
      {.name = "case-insensitive match",
       .json = R"({"Server_URL":"u","OFFSET":3})",
       .server_url = "u",
       .offset = 3},
      {.name = "exact then folded: last wins",
       .json = R"({"server_url":"a","SERVER_URL":"b"})",
       .server_url = "b"},
      {.name = "folded then exact: last wins",
       .json = R"({"SERVER_URL":"b","server_url":"a"})",
       .server_url = "a"},
      {.name = "duplicates: last wins", .json = R"({"offset":1,"offset":2})", .offset = 2},
      {.name = "unknown members ignored", .json = R"({"x":{"server_url":"no"},"server-url":"no"})"},
      {.name = "null leaves fields", .json = R"({"server_url":null,"offset":null,"cache":null})"},
      {.name = "null after value leaves it",
       .json = R"({"server_url":"u","server_url":null})",
       .server_url = "u"},
      {.name = "raw null", .json = R"({"raw":null})", .raw = "null"},
      {.name = "raw keeps bytes",
       .json = "{\"raw\" :  { \"b\" : [1, 2.50, \"\\u00e9\"] }\n}",
       .raw = R"({ "b" : [1, 2.50, "\u00e9"] })"},
      {.name = "raw string", .json = R"({"raw":"a\"b"})", .raw = R"("a\"b")"},
      {.name = "int64 max",
       .json = R"({"offset":9223372036854775807})",
       .offset = 9223372036854775807},
      {.name = "int64 min", .json = R"({"offset":-9223372036854775808})", .offset = INT64_MIN},
      {.name = "int64 19 digits exact",
       .json = R"({"offset":1234567890123456789})",
       .offset = 1234567890123456789},
      {.name = "int64 minus zero", .json = R"({"offset":-0})", .offset = 0},
      {.name = "int64 fraction",
       .json = R"({"offset":1.5})",
       .err = "json: cannot unmarshal number 1.5 into field Config.offset of type int64"},
      {.name = "int64 integral fraction",
       .json = R"({"offset":2.0})",
       .err = "json: cannot unmarshal number 2.0 into field Config.offset of type int64"},
      {.name = "int64 exponent",
       .json = R"({"offset":1e3})",
       .err = "json: cannot unmarshal number 1e3 into field Config.offset of type int64"},
      {.name = "int64 overflow",
       .json = R"({"offset":9223372036854775808})",
       .err = "json: cannot unmarshal number 9223372036854775808 into field Config.offset of "
              "type int64"},
      {.name = "wrong kinds keep going, first error reported",
       .json = R"({"server_url":1,"ratio":0.5,"cache":"yes","offset":4,"raw":true})",
       .err = "json: cannot unmarshal number into field Config.server_url of type string",
       .offset = 4,
       .ratio = 0.5,
       .raw = "true"},
      {.name = "error names the field, not the key",
       .json = R"({"CACHE":"yes"})",
       .err = "json: cannot unmarshal string into field Config.cache of type bool"},
      {.name = "array into double",
       .json = R"({"ratio":[]})",
       .err = "json: cannot unmarshal array into field Config.ratio of type float64"},
      {.name = "object into int64",
       .json = R"({"offset":{}})",
       .err = "json: cannot unmarshal object into field Config.offset of type int64"},
      {.name = "bool into string",
       .json = R"({"server_url":false})",
       .err = "json: cannot unmarshal bool into field Config.server_url of type string"},
      {.name = "null record", .json = "null"},
      {.name = "array record",
       .json = "[1]",
       .err = "json: cannot unmarshal array into value of type Config"},
      {.name = "string record",
       .json = R"("x")",
       .err = "json: cannot unmarshal string into value of type Config"},
  };
  // All five fields are checked even when an error is expected. DecodeRecord keeps going after a
  // failed member, so in the "wrong kinds" case offset, ratio and raw are still written.
  for (const auto& c : cases) {
    Config cfg;
    EXPECT_EQ(Fill(c.json, cfg), c.err) << c.name;
    EXPECT_EQ(cfg.server_url, c.server_url) << c.name;
    EXPECT_EQ(cfg.offset, c.offset) << c.name;
    EXPECT_EQ(cfg.ratio, c.ratio) << c.name;
    EXPECT_EQ(cfg.cache, c.cache) << c.name;
    EXPECT_EQ(cfg.raw, c.raw) << c.name;
  }
}

// DecodeRecord first searches the whole field list for an exact name and only then for a folded
// one. So "ID" goes to upper even though "id" comes first and folds equal to it.
TEST(DecodeRecord, ExactFieldPreferredOverFoldedField) {
  std::string lower = "unset", upper = "unset";
  const Field fields[] = {StringField("id", &lower), StringField("ID", &upper)};
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {R"({"ID":"x"})", "unset", "x"},
      {R"({"id":"x"})", "x", "unset"},
      {R"({"Id":"x"})", "x", "unset"},  // no exact field: the first that folds
  };
  for (const auto& [json, want_lower, want_upper] : cases) {
    // The fields point at lower and upper, which are shared across cases, so both go back to the
    // sentinel.
    lower = upper = "unset";
    Result<Value> v = Decode(json);
    ASSERT_TRUE(v.ok());
    ASSERT_TRUE(DecodeRecord(*v, json, "R", fields).ok());
    EXPECT_EQ(lower, want_lower) << json;
    EXPECT_EQ(upper, want_upper) << json;
  }
}

// A field error built with an empty record name contains " into field .", and DecodeRecord splices
// the record name in before the dot, giving "Rec.a". "into field X.b" lacks that sequence and is
// kept as given.
TEST(DecodeRecord, CustomFieldErrors) {
  // A custom field may leave the record name to DecodeRecord or give it.
  std::vector<std::string> seen;
  const Field fields[] = {
      {"a", [](const Value& v, std::string_view) -> Status { return TypeError(v, "", "a", "T"); }},
      {"b", [](const Value& v, std::string_view) -> Status { return TypeError(v, "X", "b", "T"); }},
      {"c",
       [&seen](const Value& v, std::string_view) -> Status {
         seen.push_back(std::string(v.type_name()));
         return Ok();
       }},
  };
  // First case: "c":null is skipped, "a" fails first, the later "b" error is dropped, and "c":3
  // still runs. Second case: "b" fails first, so X.b is reported although "a" also fails.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"c":null,"a":1,"b":2,"c":3})",
       "json: cannot unmarshal number into field Rec.a of type T"},
      {R"({"b":[],"a":1})", "json: cannot unmarshal array into field X.b of type T"},
  };
  for (const auto& [json, want] : cases) {
    Result<Value> v = Decode(json);
    ASSERT_TRUE(v.ok());
    Status st = DecodeRecord(*v, json, "Rec", fields);
    ASSERT_FALSE(st.ok()) << json;
    EXPECT_EQ(st.error().message(), want) << json;
  }
  // Null is not handed to a field that does not ask for it.
  EXPECT_EQ(seen, std::vector<std::string>{"number"});
}

// Values from MakeObject have no source span, so "" is passed as src. Int64Field then formats the
// double with AppendNumber (42 becomes "42" and parses back exactly), and RawField encodes the
// value.
TEST(DecodeRecord, BuiltValuesWithoutSource) {
  int64_t n = 0;
  std::string raw;
  const Field fields[] = {Int64Field("n", &n), RawField("raw", &raw)};
  Value v = Value::MakeObject({
      {"n", Value::Number(42)},
      {"raw", Value::MakeObject({{"b", Value::String("<")}, {"a", Value::Number(1)}})},
  });
  ASSERT_TRUE(DecodeRecord(v, "", "R", fields).ok());
  EXPECT_EQ(n, 42);
  EXPECT_EQ(raw, R"({"a":1,"b":"\u003c"})");

  // With no source literal, 0.5 is written as "0.5". from_chars stops at the ".", so the whole
  // literal is not consumed and the field refuses it.
  Value frac = Value::MakeObject({{"n", Value::Number(0.5)}});
  Status st = DecodeRecord(frac, "", "R", fields);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "json: cannot unmarshal number 0.5 into field R.n of type int64");
}

}  // namespace
}  // namespace ploven::json
