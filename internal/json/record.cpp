// Records: filling typed fields from a decoded object by member name, with
// the matching rules and error texts of the reference decoder.
#include <charconv>
#include <optional>

#include "internal/base/utf8.h"
#include "internal/json/json.h"

namespace ploven::json {
namespace {

constexpr std::string_view kNoRecord = " into field .";

// Folds one character for EqualFold. ASCII letters fold to upper case; the
// only non-ASCII characters that fold onto ASCII letters are the Kelvin sign
// (k) and the long s (s). Other characters compare as they are; an invalid
// byte gets a value of its own outside the code point range so that two
// different invalid bytes never compare equal.
char32_t FoldAt(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    i++;
    return (b >= 'a' && b <= 'z') ? b - ('a' - 'A') : b;
  }
  const utf8::Rune r = utf8::Decode(s, i);
  if (r.size == 1) {
    i++;
    return 0x110000 + b;
  }
  i += r.size;
  if (r.value == 0x212A) return 'K';
  if (r.value == 0x17F) return 'S';
  return r.value;
}

bool HasSpan(const Value& v, std::string_view src) {
  return v.end() > v.begin() && v.end() <= src.size();
}

// A number's literal: as written in the source when known, else as the
// encoder would write it.
std::string Literal(const Value& v, std::string_view src) {
  if (HasSpan(v, src)) return std::string(src.substr(v.begin(), v.end() - v.begin()));
  std::string s;
  AppendNumber(s, v.as_number());
  return s;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldAt(a, i) != FoldAt(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

Error TypeError(const Value& v, std::string_view record_name, std::string_view field,
                std::string_view want) {
  return Error("json: cannot unmarshal " + std::string(v.type_name()) + " into field " +
               std::string(record_name) + "." + std::string(field) + " of type " +
               std::string(want));
}

Status DecodeRecord(const Value& v, std::string_view src, std::string_view record_name,
                    std::span<const Field> fields) {
  if (v.is_null()) return Ok();
  if (!v.is_object()) {
    return Error("json: cannot unmarshal " + std::string(v.type_name()) + " into value of type " +
                 std::string(record_name));
  }
  std::optional<Error> first;
  for (const Member& m : v.as_object()) {
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (f.name == m.key) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) {
      for (const Field& f : fields) {
        if (EqualFold(f.name, m.key)) {
          field = &f;
          break;
        }
      }
    }
    if (field == nullptr) continue;
    if (m.value.is_null() && !field->keeps_null) continue;
    Status st = field->set(m.value, src);
    if (st.ok() || first) continue;
    const std::string& msg = st.error().message();
    const size_t at = msg.find(kNoRecord);
    if (at == std::string::npos) {
      first = st.error();
    } else {
      first = Error(msg.substr(0, at + kNoRecord.size() - 1) + std::string(record_name) +
                    msg.substr(at + kNoRecord.size() - 1));
    }
  }
  if (first) return *first;
  return Ok();
}

Field StringField(std::string_view name, std::string* out) {
  return {name, [name, out](const Value& v, std::string_view) -> Status {
            if (!v.is_string()) return TypeError(v, "", name, "string");
            *out = v.as_string();
            return Ok();
          }};
}

Field Int64Field(std::string_view name, int64_t* out) {
  return {name, [name, out](const Value& v, std::string_view src) -> Status {
            if (!v.is_number()) return TypeError(v, "", name, "int64");
            // The literal, not the double: 19-digit values are exact this way,
            // and 1.5, 1e3 or an overflowing literal are refused.
            const std::string lit = Literal(v, src);
            int64_t n = 0;
            const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), n);
            if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) {
              return Error("json: cannot unmarshal number " + lit + " into field ." +
                           std::string(name) + " of type int64");
            }
            *out = n;
            return Ok();
          }};
}

Field DoubleField(std::string_view name, double* out) {
  return {name, [name, out](const Value& v, std::string_view) -> Status {
            if (!v.is_number()) return TypeError(v, "", name, "float64");
            *out = v.as_number();
            return Ok();
          }};
}

Field BoolField(std::string_view name, bool* out) {
  return {name, [name, out](const Value& v, std::string_view) -> Status {
            if (!v.is_bool()) return TypeError(v, "", name, "bool");
            *out = v.as_bool();
            return Ok();
          }};
}

Field RawField(std::string_view name, std::string* out) {
  Field f{name, [out](const Value& v, std::string_view src) -> Status {
            if (HasSpan(v, src)) {
              out->assign(src.substr(v.begin(), v.end() - v.begin()));
              return Ok();
            }
            // A value built in memory has no source text: encode it.
            Result<std::string> text = Encode(v);
            if (!text) return text.error();
            *out = std::move(*text);
            return Ok();
          }};
  f.keeps_null = true;
  return f;
}

}  // namespace ploven::json
