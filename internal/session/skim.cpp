#include "internal/session/skim.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace ploven::session {

namespace {

static_assert(std::endian::native == std::endian::little, "the string scan reads words");

// Where a value sits, which decides what of it is built. Only these paths
// are read by the readers:
//   top level: type cwd gitBranch version timestamp aiTitle cli_version role
//              instructions (presence) message payload git content
//   message: content          payload: type id cwd cli_version role git content
//   git: branch               content: a string, or a list of items
//   item: a string, or an object with type and text
enum class Ctx {
  kDrop,     // validated only
  kScalar,   // a string is read; of anything else only the kind
  kRoot,     // the line's object
  kMessage,  // message
  kPayload,  // payload
  kGit,      // git
  kContent,  // content
  kItem,     // an item of a content list
};

Ctx memberCtx(Ctx parent, std::string_view key) {
  switch (parent) {
    case Ctx::kRoot:
      if (key == "type" || key == "cwd" || key == "gitBranch" || key == "version" ||
          key == "timestamp" || key == "aiTitle" || key == "cli_version" || key == "role" ||
          key == "instructions") {
        return Ctx::kScalar;
      }
      if (key == "message") return Ctx::kMessage;
      if (key == "payload") return Ctx::kPayload;
      if (key == "git") return Ctx::kGit;
      if (key == "content") return Ctx::kContent;
      return Ctx::kDrop;
    case Ctx::kMessage:
      return key == "content" ? Ctx::kContent : Ctx::kDrop;
    case Ctx::kPayload:
      if (key == "type" || key == "id" || key == "cwd" || key == "cli_version" || key == "role") {
        return Ctx::kScalar;
      }
      if (key == "git") return Ctx::kGit;
      if (key == "content") return Ctx::kContent;
      return Ctx::kDrop;
    case Ctx::kGit:
      return key == "branch" ? Ctx::kScalar : Ctx::kDrop;
    case Ctx::kItem:
      return key == "type" || key == "text" ? Ctx::kScalar : Ctx::kDrop;
    default:
      return Ctx::kDrop;
  }
}

// Whether an object in this place has members that are read.
bool opensObject(Ctx c) {
  return c == Ctx::kRoot || c == Ctx::kMessage || c == Ctx::kPayload || c == Ctx::kGit ||
         c == Ctx::kItem;
}

bool readsString(Ctx c) { return c == Ctx::kScalar || c == Ctx::kContent || c == Ctx::kItem; }

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte masks of 64 bytes, bit k for byte k, computed eight bytes at a time
// without branches: escape-dense text (code, command output) would
// otherwise cost a mispredicted branch per escape.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// 0x80 in every byte of `t` that is zero.
uint64_t zeroBytes(uint64_t t) { return ~(((t & kLow7) + kLow7) | t | kLow7); }

// The high bits of the eight bytes as eight bits.
uint64_t gather(uint64_t high) { return (high * 0x0002040810204081ull) >> 56; }

struct BlockMasks {
  uint64_t backslash = 0;
  uint64_t quote_or_control = 0;  // '"' or a byte below 0x20
};

BlockMasks blockMasks(const char* p) {
  BlockMasks m;
  for (int k = 0; k < 8; k++) {
    uint64_t w;
    std::memcpy(&w, p + 8 * k, 8);
    const uint64_t bs = zeroBytes(w ^ (kOnes * '\\'));
    const uint64_t qc = zeroBytes(w ^ (kOnes * '"')) | zeroBytes(w & (kOnes * 0xE0));
    m.backslash |= gather(bs) << (8 * k);
    m.quote_or_control |= gather(qc) << (8 * k);
  }
  return m;
}

// The bytes escaped by a backslash (the byte after each backslash that is
// not itself escaped), carrying an escape across blocks in `carry`. The
// even/odd run trick is simdjson's.
uint64_t escapedBytes(uint64_t backslash, uint64_t* carry) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  backslash &= ~*carry;
  const uint64_t follows = (backslash << 1) | *carry;
  const uint64_t odd_starts = backslash & ~kEven & ~follows;
  const uint64_t even_runs = odd_starts + backslash;
  *carry = even_runs < odd_starts ? 1 : 0;
  return (kEven ^ (even_runs << 1)) & follows;
}

// What may follow a backslash: 0 nothing, 1 a one-letter escape, 2 "u".
// A table rather than a switch: a branch on the letter would mispredict.
struct EscapeTable {
  unsigned char kind[256] = {};
  constexpr EscapeTable() {
    for (unsigned char c : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) kind[c] = 1;
    kind[static_cast<unsigned char>('u')] = 2;
  }
};
constexpr EscapeTable kEscapes;

class Skimmer {
 public:
  explicit Skimmer(std::string_view s) : s_(s) {}

  bool Run(json::Value* out) {
    space();
    if (!value(Ctx::kRoot, out)) return false;
    space();
    return i_ == s_.size();
  }

 private:
  // Conservative, well below what json::Decode takes; deeper lines go to it.
  static constexpr int kMaxDepth = 500;

  bool more() const { return i_ < s_.size(); }

  void space() {
    while (more() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) i_++;
  }

  bool value(Ctx ctx, json::Value* out) {
    if (!more()) return false;
    switch (s_[i_]) {
      case '{':
        return object(ctx, out);
      case '[':
        return array(ctx, out);
      case '"': {
        size_t begin;
        bool escaped;
        if (!string(&begin, &escaped)) return false;
        if (out == nullptr) return true;
        if (!readsString(ctx)) {
          *out = json::Value::String("");
          return true;
        }
        return decodeString(begin, out);
      }
      case 't':
        return literal("true", out, json::Value::Bool(true));
      case 'f':
        return literal("false", out, json::Value::Bool(false));
      case 'n':
        return literal("null", out, json::Value());
      default:
        if (!number()) return false;
        if (out != nullptr) *out = json::Value::Number(0);
        return true;
    }
  }

  bool object(Ctx ctx, json::Value* out) {
    if (++depth_ > kMaxDepth) return false;
    i_++;  // {
    const bool build = out != nullptr && opensObject(ctx);
    json::Object members;
    space();
    if (more() && s_[i_] == '}') {
      i_++;
    } else {
      for (;;) {
        if (!more() || s_[i_] != '"') return false;
        size_t begin;
        bool escaped;
        if (!string(&begin, &escaped)) return false;
        std::string_view key = s_.substr(begin, i_ - 1 - begin);
        json::Value decoded_key;
        if (build && escaped) {
          if (!decodeString(begin, &decoded_key)) return false;
          key = decoded_key.as_string();
        }
        space();
        if (!more() || s_[i_] != ':') return false;
        i_++;
        space();
        const Ctx child = build ? memberCtx(ctx, key) : Ctx::kDrop;
        if (child == Ctx::kDrop) {
          if (!value(child, nullptr)) return false;
        } else {
          members.push_back({std::string(key), json::Value()});
          if (!value(child, &members.back().value)) return false;
        }
        space();
        if (!more()) return false;
        if (s_[i_] == '}') {
          i_++;
          break;
        }
        if (s_[i_] != ',') return false;
        i_++;
        space();
      }
    }
    depth_--;
    if (out != nullptr) *out = json::Value::MakeObject(std::move(members));
    return true;
  }

  bool array(Ctx ctx, json::Value* out) {
    if (++depth_ > kMaxDepth) return false;
    i_++;  // [
    const bool build = out != nullptr && ctx == Ctx::kContent;
    json::Array items;
    space();
    if (more() && s_[i_] == ']') {
      i_++;
    } else {
      for (;;) {
        if (build) {
          items.emplace_back();
          if (!value(Ctx::kItem, &items.back())) return false;
        } else if (!value(Ctx::kDrop, nullptr)) {
          return false;
        }
        space();
        if (!more()) return false;
        if (s_[i_] == ']') {
          i_++;
          break;
        }
        if (s_[i_] != ',') return false;
        i_++;
        space();
      }
    }
    depth_--;
    if (out != nullptr) *out = json::Value::MakeArray(std::move(items));
    return true;
  }

  // Scans the string at s_[i_] (a quotation mark). On success `begin` is its
  // first content byte and i_ is past the closing quotation mark. Invalid
  // UTF-8 is let through: json::Decode reads it as U+FFFD.
  bool string(size_t* begin, bool* escaped) {
    i_++;
    *begin = i_;
    *escaped = false;
    uint64_t carry = 0;  // the first byte of the next block is escaped
    while (i_ + 64 <= s_.size()) {
      const BlockMasks m = blockMasks(s_.data() + i_);
      const uint64_t esc = escapedBytes(m.backslash, &carry);
      const uint64_t stops = m.quote_or_control & ~esc;
      const uint64_t before = stops != 0 ? (stops & (0 - stops)) - 1 : ~uint64_t{0};
      bool bad = false;
      for (uint64_t e = esc & before; e != 0; e &= e - 1) {
        const size_t at = i_ + static_cast<size_t>(std::countr_zero(e));
        const unsigned char kind = kEscapes.kind[static_cast<unsigned char>(s_[at])];
        bad |= kind == 0;
        if (kind == 2 && !hex4(at + 1)) return false;
        *escaped = true;
      }
      if (bad) return false;
      if (stops != 0) {
        i_ += static_cast<size_t>(std::countr_zero(stops));
        if (s_[i_] != '"') return false;  // a control character
        i_++;
        return true;
      }
      if (m.backslash != 0) *escaped = true;
      i_ += 64;
    }
    // The last bytes one by one, from the backslash of a pending escape.
    if (carry != 0) i_--;
    for (;;) {
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        i_++;
        return true;
      }
      if (c == '\\') {
        *escaped = true;
        if (!escape()) return false;
        continue;
      }
      if (c < 0x20) return false;
      i_++;
    }
  }

  bool hex4(size_t at) const {
    if (at + 4 > s_.size()) return false;
    for (size_t k = 0; k < 4; k++) {
      if (hexVal(s_[at + k]) < 0) return false;
    }
    return true;
  }

  bool escape() {
    if (i_ + 1 >= s_.size()) return false;
    switch (s_[i_ + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        i_ += 2;
        return true;
      case 'u':
        if (!hex4(i_ + 2)) return false;
        i_ += 6;
        return true;
      default:
        return false;
    }
  }

  // The string token that ended just before i_, decoded by json::Decode so
  // that broken text reads exactly as it does there.
  bool decodeString(size_t begin, json::Value* out) {
    Result<json::Value> v = json::Decode(s_.substr(begin - 1, i_ - begin + 1));
    if (!v.ok() || !v->is_string()) return false;
    *out = std::move(v).value();
    return true;
  }

  bool literal(std::string_view word, json::Value* out, json::Value v) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    if (out != nullptr) *out = std::move(v);
    return true;
  }

  // JSON number grammar. Accepted only when it cannot overflow a double:
  // below 10^(integer digits + exponent) <= 10^300. Underflow reads as 0.
  bool number() {
    const size_t n = s_.size();
    if (more() && s_[i_] == '-') i_++;
    if (!more() || s_[i_] < '0' || s_[i_] > '9') return false;
    int64_t int_digits = 0;
    if (s_[i_] == '0') {
      i_++;
      int_digits = 1;
    } else {
      while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') i_++, int_digits++;
    }
    if (i_ < n && s_[i_] == '.') {
      i_++;
      if (i_ >= n || s_[i_] < '0' || s_[i_] > '9') return false;
      while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') i_++;
    }
    int64_t exp = 0;
    if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
      i_++;
      bool negative = false;
      if (i_ < n && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
      if (i_ >= n || s_[i_] < '0' || s_[i_] > '9') return false;
      while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') {
        if (exp < 100000) exp = exp * 10 + (s_[i_] - '0');
        i_++;
      }
      if (negative) exp = -exp;
    }
    return int_digits + exp <= 300;
  }

  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

bool skimLine(std::string_view line, json::Value* out) {
  if (line.empty() || line.front() != '{') return false;
  return Skimmer(line).Run(out);
}

}  // namespace ploven::session
