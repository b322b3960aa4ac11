// Reading request bodies with simdjson's on-demand parser: complete
// validation of every value (UTF-8, escapes, numbers, nesting), and the raw
// text of the values the relay stores as they came. The parser works where
// the body lies when enough bytes after it are readable (kBodyPadding).
#pragma once

#include <simdjson.h>

#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace ploven::server::body_json {

namespace od = simdjson::ondemand;

// "invalid JSON: <simdjson's message>", without its final period.
Error Invalid(simdjson::error_code e);

// A parse of one JSON text. Small bodies reuse a per-thread parser; large
// ones get their own, so no thread keeps a large parser's buffers.
class Parse {
 public:
  // `orig`: where the caller's views must point; `readable`: bytes that may
  // be read from orig.data().
  Parse(std::string_view orig, size_t readable);
  simdjson::error_code Start();

  od::document& doc() { return doc_; }
  // The caller's bytes for a view into the parsed text.
  std::string_view Span(std::string_view parsed) const {
    return orig_.substr(static_cast<size_t>(parsed.data() - base_), parsed.size());
  }
  // Bytes readable from `parsed.data()` in the parsed buffer.
  size_t ReadableFrom(std::string_view parsed) const {
    return view_.capacity() - static_cast<size_t>(parsed.data() - base_);
  }

 private:
  static constexpr size_t kSmall = 1 << 20;
  std::string_view orig_;
  const char* base_ = nullptr;
  simdjson::padded_string copy_;
  simdjson::padded_string_view view_;
  std::unique_ptr<od::parser> own_;
  od::document doc_;
};

// True when the document has no token left after what was read.
bool AtEnd(od::document& doc);
// Validates any value completely.
simdjson::error_code Walk(od::value v, int depth);
// A non-negative integer written as an integer literal; otherwise
// "<what> must be a non-negative integer".
Result<int64_t> Size(od::value v, std::string_view what);
// A sealed blob: an object with string members "n" and "c", or a JSON
// string holding one (clients may send either form). Returns its raw text
// in the caller's bytes.
Result<std::string_view> Sealed(od::value v, Parse& parse, std::string_view what);
// A string value, decoded; otherwise "<what> must be a string".
Result<std::string> Text(od::value v, std::string_view what);

// Members of the top-level object, each applied as it comes so the last of
// duplicates wins: `on_member(key, value)` with null passed as nullptr,
// returning whether it took the member or an error to stop. Members it does
// not take are validated and ignored. A non-object body gives "body must be
// a JSON object".
template <typename F>
Status Members(Parse& parse, F on_member) {
  od::document& doc = parse.doc();
  od::json_type t;
  if (auto e = doc.type().get(t)) return Invalid(e);
  if (t != od::json_type::object) return Error("body must be a JSON object");
  od::object obj;
  if (auto e = doc.get_object().get(obj)) return Invalid(e);
  for (auto field : obj) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return Invalid(e);
    od::value v;
    if (auto e = field.value().get(v)) return Invalid(e);
    bool is_null = false;
    if (v.is_null().get(is_null) == simdjson::SUCCESS && is_null) {
      Result<bool> cleared = on_member(key, nullptr);
      if (!cleared) return cleared.error();
      continue;
    }
    Result<bool> used = on_member(key, &v);
    if (!used) return used.error();
    if (!*used) {
      if (auto e = Walk(v, 1)) return Invalid(e);
    }
  }
  if (!AtEnd(doc)) return Invalid(simdjson::TRAILING_CONTENT);
  return Ok();
}

}  // namespace ploven::server::body_json
