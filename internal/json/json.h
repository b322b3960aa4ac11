// JSON values, decoding and encoding with the semantics every file and wire
// format of this program assumes:
//  - invalid UTF-8 bytes and lone surrogate escapes ("\ud83d") decode to
//    U+FFFD instead of failing (real transcripts hold both);
//  - numbers are doubles; a number out of double range (1e400) is an error;
//  - an object keeps its members in document order, duplicates included;
//    lookups take the last member with the key, so the last value wins;
//  - records match member names exactly first, else case-insensitively;
//  - the encoder writes map keys sorted by bytes, records in declaration
//    order, U+2028/U+2029 escaped, <>& escaped or not per call, and doubles
//    in the shortest form that round-trips.
// No library decodes like this, so the decoder and encoder are our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/base/error.h"

namespace ploven::json {

enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // document order, duplicates kept

class Value {
 public:
  Value() = default;  // null
  static Value Bool(bool b);
  static Value Number(double d);
  static Value String(std::string s);
  static Value MakeArray(Array a = {});
  static Value MakeObject(Object o = {});

  // Copies are deep. Destruction takes nested containers apart without
  // recursion, so a document nested as deep as the decoder allows cannot
  // exhaust a small (1 MB) thread stack.
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() {
    if (v_.index() >= 4) ReleaseChildren();
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::kNull; }
  bool is_bool() const { return type() == Type::kBool; }
  bool is_number() const { return type() == Type::kNumber; }
  bool is_string() const { return type() == Type::kString; }
  bool is_array() const { return type() == Type::kArray; }
  bool is_object() const { return type() == Type::kObject; }

  // Accessors; calling one for another type is a programming error.
  bool as_bool() const { return std::get<1>(v_); }
  double as_number() const { return std::get<2>(v_); }
  const std::string& as_string() const { return std::get<3>(v_); }
  std::string& as_string() { return std::get<3>(v_); }
  const Array& as_array() const { return std::get<4>(v_); }
  Array& as_array() { return std::get<4>(v_); }
  const Object& as_object() const { return std::get<5>(v_); }
  Object& as_object() { return std::get<5>(v_); }

  // For an object: the value of the last member named exactly `key`, or
  // nullptr (also when this is not an object).
  const Value* Find(std::string_view key) const;
  // The string under `key`, or "" when absent or not a string.
  std::string_view GetString(std::string_view key) const;

  // Byte range [begin, end) of this value in the text it was decoded from,
  // without surrounding white space; both 0 for built values. Lets a record
  // keep a member raw, byte for byte, and read integer literals exactly.
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  void set_span(size_t begin, size_t end) { begin_ = begin, end_ = end; }

  // Name of the type as error messages show it: "null", "bool", "number",
  // "string", "array", "object".
  std::string_view type_name() const;

 private:
  void ReleaseChildren();

  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

struct Member {
  std::string key;
  Value value;
};

// Decodes one JSON value filling the whole text (white space around it is
// allowed). Errors name the problem and the byte offset, for example
// "invalid character 'x' looking for beginning of value at offset 3" or
// "unexpected end of JSON input".
Result<Value> Decode(std::string_view text);

// Decodes the first JSON value of `text` and ignores what follows it, the
// way a stream decoder reading one value does. An empty or blank text gives
// the error "EOF".
Result<Value> DecodeFirst(std::string_view text);

// ---- Records ----------------------------------------------------------

// How one member of a record is filled. `set` receives the member's value and
// the decoded text (for raw capture and exact integers). It is not called for
// a null member unless `keeps_null` is set (RawField sets it).
struct Field {
  std::string_view name;  // JSON key
  std::function<Status(const Value& v, std::string_view src)> set;
  bool keeps_null = false;
};

// Fills a record from `v`: members in document order, each matched to a field
// by exact name, else ignoring letter case; later members overwrite earlier
// ones; unknown members are ignored; null leaves a field as it is. A value of
// the wrong kind is skipped and the first such error is returned after every
// member has been applied, e.g. "json: cannot unmarshal number into field
// Config.server_url of type string". `v` that is null changes nothing; any
// other non-object gives "json: cannot unmarshal array into value of type
// Config".
Status DecodeRecord(const Value& v, std::string_view src, std::string_view record_name,
                    std::span<const Field> fields);

// Case-insensitive match as used for record members: ASCII letters ignore
// case, and the Kelvin sign U+212A and the long s U+017F match k/K and s/S.
// Other characters match only themselves.
bool EqualFold(std::string_view a, std::string_view b);

// Field makers for the common member kinds. The record name is filled in by
// DecodeRecord for error messages.
Field StringField(std::string_view name, std::string* out);
Field Int64Field(std::string_view name, int64_t* out);  // integer literal only
Field DoubleField(std::string_view name, double* out);
Field BoolField(std::string_view name, bool* out);
// Keeps the member's bytes exactly as they stand in the text ("null" for null).
Field RawField(std::string_view name, std::string* out);

// Error for a value of the wrong kind in a custom Field: "json: cannot
// unmarshal <type> into field <record_name>.<field> of type <want>". With an
// empty record_name, DecodeRecord fills in the name of the record it fills.
Error TypeError(const Value& v, std::string_view record_name, std::string_view field,
                std::string_view want);

// ---- Encoding ---------------------------------------------------------

struct EncodeOptions {
  bool escape_html = true;  // write <, >, & as \u003c, \u003e, \u0026
  bool indent = false;      // two spaces per level, members on their own lines
};

// Builds JSON text. Commas, colons and indentation are placed automatically.
class Writer {
 public:
  explicit Writer(EncodeOptions opts = {}) : opts_(opts) {}

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view key);
  Writer& String(std::string_view s);
  Writer& Int(int64_t i);
  Writer& Number(double d);  // NaN and infinities make Take() fail
  Writer& Bool(bool b);
  Writer& Null();
  // Inserts already-encoded JSON as it is (the caller vouches for it).
  Writer& Raw(std::string_view json);
  // Writes a value; object keys sorted by bytes, the last duplicate winning.
  Writer& Write(const Value& v);

  // The text, or "json: unsupported value: NaN" and the like.
  Result<std::string> Take();

 private:
  void BeforeValue();
  void Newline();

  EncodeOptions opts_;
  std::string out_;
  struct Level {
    bool object;
    size_t count;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
  std::string error_;
};

// Encodes a value (see Writer::Write).
Result<std::string> Encode(const Value& v, EncodeOptions opts = {});

// Appends `s` as a quoted JSON string. Short escapes only for \" \\ \n \r \t;
// other bytes below 0x20 as \u00XX (lower-case hex); U+2028 and U+2029 as
// \u2028 and \u2029; <, > and & as \u003c, \u003e, \u0026 with escape_html;
// invalid UTF-8 bytes as \ufffd; the rest as it is.
void AppendQuoted(std::string& out, std::string_view s, bool escape_html);

// Appends a double the way the encoder writes numbers: shortest round-trip
// digits, plain for 1e-6 <= |x| < 1e21 (integral values without fraction),
// otherwise exponent form like 1e+21 or 1e-7. Non-finite values are the
// caller's to reject.
void AppendNumber(std::string& out, double d);

// The default text form of a value where a message shows it: a string as is,
// a number in shortest form (1, 2.5, 1e+06, 1e-05: exponent form from 1e6 and
// below 1e-4), true/false, "<nil>" for null or nullptr, an array as [a b], an
// object as map[k:v] with sorted keys.
std::string FormatDefault(const Value* v);

}  // namespace ploven::json
