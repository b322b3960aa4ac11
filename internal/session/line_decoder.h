// Decoding of one transcript line into a JSON object, fast.
//
// The readers must see exactly what our full decoder (json::Decode) sees:
// invalid UTF-8 and lone surrogate escapes become U+FFFD, the last of
// duplicated keys wins, and a line that is not a complete, valid JSON object
// is ignored. json::Decode builds a whole value tree, which is slow, so:
//  - ordinary lines go to simdjson's DOM parser. It validates the whole line
//    (grammar, UTF-8, escapes, numbers) and accepts a subset of what
//    json::Decode accepts, with the same values. A line it rejects is
//    repaired the way json::Decode reads it (each invalid byte -> U+FFFD,
//    each unpaired \uD800-\uDFFF escape -> \uFFFD), which changes no
//    decoded value, and parsed again;
//  - lines of kSkimMinLine bytes or more (tool outputs) are skimmed
//    (skim.h): validated without copying the strings nobody reads;
//  - whatever is still rejected (a cut last line, a number past the 64-bit
//    range, deep nesting) is left to json::Decode, which has the final word.
//
// The per-line steps of the readers are written once, as templates over an
// "Ops" type that reads values of either tree: ValueOps for json::Value,
// DomOps for simdjson's DOM.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/json/json.h"
#include "internal/session/lines.h"
#include "internal/session/skim.h"

namespace ploven::session {

static_assert(simdjson::SIMDJSON_PADDING <= kLinePadding, "lines must carry simdjson's padding");

// Value access over json::Value; absent is nullptr.
struct ValueOps {
  using V = const json::Value*;
  static V Absent() { return nullptr; }
  static bool Present(V v) { return v != nullptr; }
  static bool IsObject(V v) { return v != nullptr && v->is_object(); }
  static bool IsArray(V v) { return v != nullptr && v->is_array(); }
  static bool IsString(V v) { return v != nullptr && v->is_string(); }
  static std::string_view Str(V v) { return v->as_string(); }
  // The last member named exactly `key`.
  static V Find(V obj, std::string_view key) { return IsObject(obj) ? obj->Find(key) : nullptr; }
  // Calls f(item) for the items of an array until f returns false.
  template <typename F>
  static void Items(V arr, F&& f) {
    for (const json::Value& item : arr->as_array()) {
      if (!f(&item)) return;
    }
  }
};

// Value access over simdjson's DOM.
struct DomOps {
  struct V {
    simdjson::dom::element e;
    bool present = false;
  };
  static V Absent() { return {}; }
  static bool Present(V v) { return v.present; }
  static bool IsObject(V v) { return is(v, simdjson::dom::element_type::OBJECT); }
  static bool IsArray(V v) { return is(v, simdjson::dom::element_type::ARRAY); }
  static bool IsString(V v) { return is(v, simdjson::dom::element_type::STRING); }
  static std::string_view Str(V v) {
    std::string_view s;
    if (v.e.get_string().get(s) != simdjson::SUCCESS) return {};
    return s;
  }
  // The last member named exactly `key`: every member is looked at, because
  // simdjson's own lookup stops at the first.
  static V Find(V obj, std::string_view key) {
    V found;
    simdjson::dom::object o;
    if (!IsObject(obj) || obj.e.get_object().get(o) != simdjson::SUCCESS) return found;
    for (simdjson::dom::key_value_pair member : o) {
      if (member.key == key) found = V{member.value, true};
    }
    return found;
  }
  template <typename F>
  static void Items(V arr, F&& f) {
    simdjson::dom::array a;
    if (arr.e.get_array().get(a) != simdjson::SUCCESS) return;
    for (simdjson::dom::element item : a) {
      if (!f(V{item, true})) return;
    }
  }

 private:
  static bool is(V v, simdjson::dom::element_type t) { return v.present && v.e.type() == t; }
};

// The string value of `v`, or "" when it is absent or not a string.
template <typename Ops>
std::string_view strOf(typename Ops::V v) {
  return Ops::IsString(v) ? Ops::Str(v) : std::string_view();
}

// getStr over either tree.
template <typename Ops>
std::string_view getStrOf(typename Ops::V obj, std::string_view key) {
  return strOf<Ops>(Ops::Find(obj, key));
}

enum class LineDecoding {
  kFast,      // simdjson or the skim first, json::Decode for what they reject
  kSkimAll,   // as kFast, but every line is skimmed (to test the skim)
  kFullOnly,  // json::Decode only: the reference the others must match
};

// Rewrites `line` as json::Decode reads it: each byte that is not part of
// valid UTF-8 becomes U+FFFD and each \u escape of a surrogate that is not
// part of a high-low pair becomes \uFFFD. Returns false, leaving `out`
// unspecified, when nothing needs changing.
bool repairLine(std::string_view line, std::string* out);

class LineDecoder {
 public:
  // How the lines seen so far were decoded (objects and non-objects alike,
  // except lines skipped for not starting with "{").
  struct Stats {
    size_t fast = 0;      // accepted by simdjson as they are
    size_t repaired = 0;  // accepted by simdjson after repairLine
    size_t skimmed = 0;   // accepted by skimLine
    size_t full = 0;      // left to json::Decode
  };

  explicit LineDecoder(LineDecoding mode = LineDecoding::kFast) : mode_(mode) {}
  const Stats& stats() const { return stats_; }

  // When `line` is a JSON object, calls step(ops, object) with ops a
  // ValueOps or DomOps and object its V. The object lives until the next
  // call. `line` must be followed by kLinePadding readable bytes.
  template <typename Step>
  void Decode(std::string_view line, Step&& step) {
    if (mode_ != LineDecoding::kFullOnly) {
      // Anything else is not an object, valid or not (the line is trimmed).
      if (line.empty() || line.front() != '{') return;
      if (mode_ == LineDecoding::kSkimAll || line.size() >= kSkimMinLine) {
        if (skim(line)) {
          step(ValueOps{}, &value_);
          return;
        }
      } else {
        simdjson::dom::element root;
        if (fast(line, &root)) {
          step(DomOps{}, DomOps::V{root, true});
          return;
        }
      }
    }
    if (const json::Value* v = full(line)) step(ValueOps{}, v);
  }

 private:
  bool fast(std::string_view line, simdjson::dom::element* root);
  bool skim(std::string_view line);
  const json::Value* full(std::string_view line);

  LineDecoding mode_;
  Stats stats_;
  simdjson::dom::parser parser_;
  std::string repaired_;
  json::Value value_;
};

}  // namespace ploven::session
