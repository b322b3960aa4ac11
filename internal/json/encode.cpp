// The JSON encoder: string escaping and the Writer that places commas,
// colons and indentation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "internal/base/utf8.h"
#include "internal/json/json.h"

namespace ploven::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// True when one of the 8 bytes may need escaping: '"', '\\', below 0x20,
// above 0x7F, and with `html` also '<', '>' and '&'.
inline bool NeedsEscape(uint64_t w, bool html) {
  // has_zero sets the high bit of any byte of v that is zero. XOR with a character repeated in
  // every byte turns each byte equal to that character into zero, which is how '"', '\\', '<', '>'
  // and '&' are found.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  uint64_t hit = has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) |
                 ((w - kOnes * 0x20) & ~w & kHigh) | (w & kHigh);
  if (html) {
    hit |= has_zero(w ^ (kOnes * '<')) | has_zero(w ^ (kOnes * '>')) | has_zero(w ^ (kOnes * '&'));
  }
  return hit != 0;
}

inline bool SafeAscii(unsigned char c, bool html) {
  if (c < 0x20 || c == '"' || c == '\\') return false;
  return !html || (c != '<' && c != '>' && c != '&');
}

// The members of an object in the order they are written: sorted by key
// bytes, and of equal keys only the last one.
std::vector<size_t> SortedMembers(const Object& o) {
  // Example: keys b, a, a at indices 0, 1, 2 sort stably to [1, 2, 0]. Index 1 is followed by an
  // equal key and is dropped, leaving [2, 0]. Stability keeps document order within equal keys, so
  // the kept one is the last.
  std::vector<size_t> order(o.size());
  for (size_t k = 0; k < o.size(); k++) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&o](size_t a, size_t b) {
    return std::string_view(o[a].key) < std::string_view(o[b].key);
  });
  size_t kept = 0;
  for (size_t k = 0; k < order.size(); k++) {
    if (k + 1 < order.size() && o[order[k]].key == o[order[k + 1]].key) continue;
    order[kept++] = order[k];
  }
  order.resize(kept);
  return order;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s, bool escape_html) {
  // Reserves room for the unescaped text and both quotes; escapes may still grow the string.
  if (s.size() > 64) out.reserve(out.size() + s.size() + 2);
  out += '"';
  const char* p = s.data();
  const size_t n = s.size();
  // run marks the first byte scanned but not yet copied. Bytes that need no change are copied in
  // one append when an escape or the end is reached, so text with no escapes costs a single
  // append.
  size_t run = 0;
  size_t i = 0;
  while (i < n) {
    // Whole 8-byte blocks with nothing to escape are skipped. A flagged block, and the last bytes
    // that don't fill a block, go through the byte-by-byte checks below.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (NeedsEscape(w, escape_html)) break;
      i += 8;
    }
    if (i == n) break;
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      if (SafeAscii(c, escape_html)) {
        i++;
        continue;
      }
      out.append(p + run, i - run);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:  // other control bytes, and <, >, & when escaping HTML
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      // The escaped byte is consumed, so the next pending run starts after it.
      run = ++i;
      continue;
    }
    const utf8::Rune r = utf8::Decode(s, i);
    if (r.size == 1) {
      out.append(p + run, i - run);
      out += "\\ufffd";
      run = ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript; they are always escaped.
    if (r.value == 0x2028 || r.value == 0x2029) {
      out.append(p + run, i - run);
      out += r.value == 0x2028 ? "\\u2028" : "\\u2029";
      i += r.size;
      run = i;
      continue;
    }
    // Valid multi-byte characters stay in the pending run and are copied unchanged.
    i += r.size;
  }
  out.append(p + run, n - run);
  out += '"';
}

void Writer::Newline() {
  out_ += '\n';
  // Two spaces per open container.
  out_.append(2 * stack_.size(), ' ');
}

void Writer::BeforeValue() {
  // The value after a Key goes on the key's line with no comma. Clearing the flag lets the next
  // member be separated normally.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  // count grows once per member or element, not per key, because a key's value returns early
  // above. The first value gets no comma and every later one does.
  if (stack_.back().count++ > 0) out_ += ',';
  if (opts_.indent) Newline();
}

Writer& Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  stack_.push_back({true, 0});
  return *this;
}

Writer& Writer::EndObject() {
  // The level is popped before Newline, so the closing brace is indented at the parent's depth. An
  // empty object closes right after '{', giving "{}". A matching BeginObject must be open.
  const bool members = stack_.back().count > 0;
  stack_.pop_back();
  if (opts_.indent && members) Newline();
  out_ += '}';
  return *this;
}

Writer& Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  stack_.push_back({false, 0});
  return *this;
}

Writer& Writer::EndArray() {
  const bool elements = stack_.back().count > 0;
  stack_.pop_back();
  if (opts_.indent && elements) Newline();
  out_ += ']';
  return *this;
}

Writer& Writer::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(out_, key, opts_.escape_html);
  out_ += opts_.indent ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s, opts_.escape_html);
  return *this;
}

Writer& Writer::Int(int64_t i) {
  BeforeValue();
  char buf[24];
  // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters).
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
  return *this;
}

Writer& Writer::Number(double d) {
  BeforeValue();
  if (!std::isfinite(d)) {
    // Only the first non-finite value is reported. "null" keeps the text well-formed, but Take
    // returns the error instead.
    if (error_.empty()) {
      error_ = std::string("json: unsupported value: ") + (std::isnan(d) ? "NaN"
                                                           : d > 0       ? "+Inf"
                                                                         : "-Inf");
    }
    out_ += "null";
    return *this;
  }
  AppendNumber(out_, d);
  return *this;
}

Writer& Writer::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::Raw(std::string_view json) {
  BeforeValue();
  // The text is not checked, and indentation is not applied inside it.
  out_ += json;
  return *this;
}

// Iterative, so a deeply nested value needs no deep thread stack.
Writer& Writer::Write(const Value& v) {
  struct Frame {
    const Value* v;
    std::vector<size_t> order;  // objects: members to write
    size_t next = 0;
  };
  // A decoded value re-encodes to about the size of its source text.
  out_.reserve(out_.size() + (v.end() - v.begin()));
  std::vector<Frame> work;
  // Scalars are written at once; containers are opened and pushed as frames, and the loop below
  // writes their children one at a time.
  auto start = [&](const Value& x) {
    switch (x.type()) {
      case Type::kNull:
        Null();
        break;
      case Type::kBool:
        Bool(x.as_bool());
        break;
      case Type::kNumber:
        Number(x.as_number());
        break;
      case Type::kString:
        String(x.as_string());
        break;
      case Type::kArray:
        BeginArray();
        work.push_back({&x, {}, 0});
        break;
      case Type::kObject:
        BeginObject();
        work.push_back({&x, SortedMembers(x.as_object()), 0});
        break;
    }
  };
  start(v);
  while (!work.empty()) {
    // start may push onto work and move the frames, so f is not used after start in an iteration.
    // That is why next is advanced in the argument first.
    Frame& f = work.back();
    if (f.v->is_array()) {
      const Array& a = f.v->as_array();
      if (f.next == a.size()) {
        EndArray();
        work.pop_back();
        continue;
      }
      start(a[f.next++]);
    } else {
      if (f.next == f.order.size()) {
        EndObject();
        work.pop_back();
        continue;
      }
      const Member& m = f.v->as_object()[f.order[f.next++]];
      Key(m.key);
      start(m.value);
    }
  }
  return *this;
}

Result<std::string> Writer::Take() {
  // On a non-finite number the text is discarded.
  if (!error_.empty()) return Error(error_);
  return std::move(out_);
}

Result<std::string> Encode(const Value& v, EncodeOptions opts) {
  Writer w(opts);
  w.Write(v);
  return w.Take();
}

}  // namespace ploven::json
