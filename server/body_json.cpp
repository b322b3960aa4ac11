#include "server/body_json.h"

namespace ploven::server::body_json {
namespace {

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Checks a string value and returns its raw text, quotes included. A string
// without escapes or control bytes is valid as it stands (UTF-8 was checked
// for the whole text up front); only strings with escapes are decoded, so a
// multi-megabyte sealed chunk is never copied.
simdjson::error_code String(od::value& v, std::string_view* raw) {
  *raw = TrimRight(v.raw_json_token());
  bool plain = raw->size() >= 2;
  for (size_t i = 1; plain && i + 1 < raw->size(); ++i) {
    unsigned char c = static_cast<unsigned char>((*raw)[i]);
    plain = c >= 0x20 && c != '\\';
  }
  if (plain) {
    od::raw_json_string s;
    return v.get_raw_json_string().get(s);
  }
  std::string_view decoded;
  return v.get_string().get(decoded);
}

}  // namespace

Error Invalid(simdjson::error_code e) {
  std::string msg = simdjson::error_message(e);
  if (!msg.empty() && msg.back() == '.') msg.pop_back();
  return Error("invalid JSON: " + msg);
}

Parse::Parse(std::string_view orig, size_t readable) : orig_(orig) {
  if (readable >= orig.size() + simdjson::SIMDJSON_PADDING) {
    base_ = orig.data();
    view_ = simdjson::padded_string_view(orig.data(), orig.size(), readable);
  } else {
    copy_ = simdjson::padded_string(orig);
    base_ = copy_.data();
    view_ = simdjson::padded_string_view(copy_.data(), copy_.size(),
                                         copy_.size() + simdjson::SIMDJSON_PADDING);
  }
}

simdjson::error_code Parse::Start() {
  od::parser* p = nullptr;
  if (orig_.size() <= kSmall) {
    thread_local od::parser small;
    p = &small;
  } else {
    own_ = std::make_unique<od::parser>();
    p = own_.get();
  }
  return p->iterate(view_).get(doc_);
}

// True when the document has no token left after what was read.
bool AtEnd(od::document& doc) {
  const char* at = nullptr;
  return doc.current_location().get(at) == simdjson::OUT_OF_BOUNDS;
}

// Validates any value completely.
simdjson::error_code Walk(od::value v, int depth) {
  if (depth > 64) return simdjson::DEPTH_ERROR;
  od::json_type t;
  if (auto e = v.type().get(t)) return e;
  switch (t) {
    case od::json_type::array: {
      od::array a;
      if (auto e = v.get_array().get(a)) return e;
      for (auto item : a) {
        od::value x;
        if (auto e = item.get(x)) return e;
        if (auto e = Walk(x, depth + 1)) return e;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::object: {
      od::object o;
      if (auto e = v.get_object().get(o)) return e;
      for (auto field : o) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return e;
        if (auto e = Walk(field.value(), depth + 1)) return e;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      od::number n;
      return v.get_number().get(n);
    }
    case od::json_type::string: {
      std::string_view raw;
      return String(v, &raw);
    }
    case od::json_type::boolean: {
      bool b;
      return v.get_bool().get(b);
    }
    case od::json_type::null: {
      bool is_null;
      if (auto e = v.is_null().get(is_null)) return e;
      return is_null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

// A non-negative integer written as an integer literal.
Result<int64_t> Size(od::value v, std::string_view what) {
  Error bad(std::string(what) + " must be a non-negative integer");
  od::json_type t;
  if (auto e = v.type().get(t)) return Invalid(e);
  if (t != od::json_type::number) {
    if (auto e = Walk(v, 0)) return Invalid(e);
    return bad;
  }
  od::number_type nt;
  if (v.get_number_type().get(nt) != simdjson::SUCCESS || nt != od::number_type::signed_integer) {
    return bad;
  }
  int64_t n = 0;
  if (v.get_int64().get(n) != simdjson::SUCCESS || n < 0) return bad;
  return n;
}

// A sealed blob: an object with string members "n" and "c", or a JSON
// string holding one (clients may send either form). Returns its raw text.
Result<std::string_view> Sealed(od::value v, Parse& parse, std::string_view what) {
  Error bad(std::string(what) +
            " must be a sealed blob (an object with string \"n\" and \"c\") or a string");
  od::json_type t;
  if (auto e = v.type().get(t)) return Invalid(e);
  if (t == od::json_type::string) {
    std::string_view raw;
    if (auto e = String(v, &raw)) return Invalid(e);
    return parse.Span(raw);
  }
  if (t != od::json_type::object) {
    if (auto e = Walk(v, 0)) return Invalid(e);
    return bad;
  }
  // Taking the object's text skips it; its inside is then parsed (and
  // validated) where it lies, as a document of its own.
  od::object o;
  std::string_view raw;
  if (auto e = v.get_object().get(o)) return Invalid(e);
  if (auto e = o.raw_json().get(raw)) return Invalid(e);
  raw = TrimRight(raw);
  od::parser inner_parser;
  od::document inner;
  auto view = simdjson::padded_string_view(raw.data(), raw.size(), parse.ReadableFrom(raw));
  if (auto e = inner_parser.iterate(view).get(inner)) return Invalid(e);
  od::object members;
  if (auto e = inner.get_object().get(members)) return Invalid(e);
  bool n_string = false, c_string = false;
  for (auto field : members) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return Invalid(e);
    od::value x;
    if (auto e = field.value().get(x)) return Invalid(e);
    od::json_type xt;
    if (auto e = x.type().get(xt)) return Invalid(e);
    if (key == "n") n_string = xt == od::json_type::string;
    if (key == "c") c_string = xt == od::json_type::string;
    if (auto e = Walk(x, 1)) return Invalid(e);
  }
  if (!AtEnd(inner)) return Invalid(simdjson::TRAILING_CONTENT);
  if (!n_string || !c_string) return bad;
  return parse.Span(raw);
}

Result<std::string> Text(od::value v, std::string_view what) {
  od::json_type t;
  if (auto e = v.type().get(t)) return Invalid(e);
  if (t != od::json_type::string) {
    if (auto e = Walk(v, 0)) return Invalid(e);
    return Error(std::string(what) + " must be a string");
  }
  std::string_view s;
  if (auto e = v.get_string().get(s)) return Invalid(e);
  return std::string(s);
}

}  // namespace ploven::server::body_json
