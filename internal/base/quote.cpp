#include "internal/base/quote.h"

#include "internal/base/utf8.h"

namespace ploven {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

struct Range {
  char32_t lo;
  char32_t hi;
};

// A hand-written subset of the code points that Go's unicode.IsPrint
// rejects: the format characters (Cf), line and paragraph separators, space
// separators other than U+0020, surrogates and private use. Unassigned code
// points are not listed: without the full Unicode tables they are treated
// as printable and copied through, which only changes how a message looks.
// Sorted, non-overlapping.
constexpr Range kNotPrintable[] = {
    {0x0000, 0x001F},     // C0 controls
    {0x007F, 0x00A0},     // DEL, C1 controls, no-break space
    {0x00AD, 0x00AD},     // soft hyphen
    {0x0600, 0x0605},     // Arabic number signs
    {0x061C, 0x061C},     // Arabic letter mark
    {0x06DD, 0x06DD},     // Arabic end of ayah
    {0x070F, 0x070F},     // Syriac abbreviation mark
    {0x0890, 0x0891},     // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},     // Arabic disputed end of ayah
    {0x1680, 0x1680},     // Ogham space mark
    {0x180E, 0x180E},     // Mongolian vowel separator
    {0x2000, 0x200F},     // en quad .. right-to-left mark
    {0x2028, 0x202F},     // separators, embedding controls, narrow no-break space
    {0x205F, 0x206F},     // medium mathematical space, invisible operators
    {0x3000, 0x3000},     // ideographic space
    {0xD800, 0xF8FF},     // surrogates, private use
    {0xFDD0, 0xFDEF},     // noncharacters
    {0xFEFF, 0xFEFF},     // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB},     // interlinear annotation controls
    {0x110BD, 0x110BD},   // Kaithi number sign
    {0x110CD, 0x110CD},   // Kaithi number sign above
    {0x13430, 0x1343F},   // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},   // shorthand format controls
    {0x1D173, 0x1D17A},   // musical symbol format controls
    {0xE0001, 0xE0001},   // language tag
    {0xE0020, 0xE007F},   // tag characters
    {0xF0000, 0x10FFFF},  // supplementary private use areas
};

void appendHex(std::string& out, char32_t v, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(v >> shift) & 0xF]);
  }
}

void appendEscaped(std::string& out, char32_t r) {
  if (r == '"' || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (IsPrintable(r)) {
    utf8::Append(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (r < 0x20 || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

}  // namespace

bool IsPrintable(char32_t r) {
  if (r >= 0x20 && r < 0x7F) return true;
  if (r > 0x10FFFF) return false;
  // Noncharacters: the last two code points of every plane.
  if ((r & 0xFFFE) == 0xFFFE) return false;
  for (const Range& range : kNotPrintable) {
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const utf8::Rune r = utf8::Decode(s, i);
    if (r.value == utf8::kReplacement && r.size == 1) {
      const auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      appendHex(out, b, 2);
    } else {
      appendEscaped(out, r.value);
    }
    i += r.size;
  }
  out.push_back('"');
  return out;
}

}  // namespace ploven
