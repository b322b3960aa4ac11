// String literals: escapes, surrogate pairs, and U+FFFD for invalid UTF-8
// and lone surrogates. Plain runs are copied whole, found 8 bytes at a time.
#include <cstdint>
#include <cstring>

#include "internal/base/utf8.h"
#include "internal/json/parser.h"

namespace ploven::json::detail {
namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// True when one of the 8 bytes is '"', '\\', below 0x20 or above 0x7F:
// everything else inside a string is copied as it stands.
inline bool NeedsAttention(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t quote = has_zero(w ^ (kOnes * '"'));
  const uint64_t backslash = has_zero(w ^ (kOnes * '\\'));
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  return (quote | backslash | control | (w & kHigh)) != 0;
}

inline bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Parser::ParseString(std::string& out) {
  i_++;  // opening quote
  size_t run = i_;
  // Long strings (tool output in transcripts runs to megabytes) would
  // otherwise grow by repeated doubling; the next quote, found at memchr
  // speed, is where the text ends unless an escaped quote comes first.
  if (const void* q = std::memchr(p_ + i_, '"', n_ - i_)) {
    const size_t len = static_cast<const char*>(q) - (p_ + i_);
    if (len > 64) out.reserve(len);
  }
  for (;;) {
    while (i_ + 8 <= n_) {
      uint64_t w;
      std::memcpy(&w, p_ + i_, 8);
      if (NeedsAttention(w)) break;
      i_ += 8;
    }
    while (i_ < n_ && IsPlain(static_cast<unsigned char>(p_[i_]))) i_++;
    if (i_ == n_) return Fail(Eof(EofAt::kValue));
    const auto c = static_cast<unsigned char>(p_[i_]);
    if (c == '"') {
      out.append(p_ + run, i_ - run);
      i_++;
      return true;
    }
    if (c == '\\') {
      out.append(p_ + run, i_ - run);
      if (!ParseEscape(out)) return false;
      run = i_;
      continue;
    }
    if (c < 0x20) return Fail(Syntax("in string literal", i_));
    // A valid sequence stays part of the run; each invalid byte becomes
    // U+FFFD on its own.
    const utf8::Rune r = utf8::Decode(s_, i_);
    if (r.size > 1) {
      i_ += r.size;
      continue;
    }
    out.append(p_ + run, i_ - run);
    out.append(kReplacementUtf8, 3);
    i_++;
    run = i_;
  }
}

// Reads 4 hex digits at p_[at..]. With `report`, a bad or missing digit is a
// syntax error; without, it only makes the function return false.
bool Parser::ParseHex4(size_t at, char32_t& r, bool report) {
  r = 0;
  for (size_t k = 0; k < 4; k++) {
    if (at + k >= n_) return report ? Fail(Eof(EofAt::kHexEscape)) : false;
    const int h = HexValue(p_[at + k]);
    if (h < 0) {
      return report ? Fail(Syntax("in \\u hexadecimal character escape", at + k)) : false;
    }
    r = (r << 4) | static_cast<char32_t>(h);
  }
  return true;
}

bool Parser::ParseEscape(std::string& out) {
  i_++;  // backslash
  if (i_ == n_) return Fail(Eof(EofAt::kEscape));
  const char c = p_[i_];
  if (c != 'u') {
    static constexpr std::string_view kFrom = "\"\\/bfnrt";
    static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    const size_t k = kFrom.find(c);
    if (k == std::string_view::npos) return Fail(Syntax("in string escape code", i_));
    out += kTo[k];
    i_++;
    return true;
  }
  char32_t r;
  if (!ParseHex4(i_ + 1, r, true)) return false;
  i_ += 5;
  if (r >= 0xD800 && r < 0xE000) {
    // Only a high surrogate directly followed by a \u low surrogate makes a
    // pair; anything else is U+FFFD, and a following escape is then read on
    // its own.
    char32_t low;
    if (r < 0xDC00 && i_ + 1 < n_ && p_[i_] == '\\' && p_[i_ + 1] == 'u' &&
        ParseHex4(i_ + 2, low, false) && low >= 0xDC00 && low < 0xE000) {
      r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
      i_ += 6;
    } else {
      r = utf8::kReplacement;
    }
  }
  utf8::Append(out, r);
  return true;
}

}  // namespace ploven::json::detail
