/*
 * Decodes and encodes UTF-8 one code point at a time, and the other helpers build on Decode.
 * TrimSpace, Count and Truncate advance by the size Decode reports, so an invalid byte is one step
 * of one byte. Decode marks an invalid byte as kReplacement with size 1, which callers tell apart
 * from a real encoded U+FFFD of size 3.
 */
#include "internal/base/utf8.h"

namespace ploven::utf8 {

Rune Decode(std::string_view s, size_t i) {
  if (i >= s.size()) return {kReplacement, 0};
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t r;
  char32_t min;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above are left out, since they can only start overlong
  // forms or values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  // The last continuation byte sits at i + need and must be below s.size(); a two-byte lead at the
  // final index gives i + 1 >= size and counts as one invalid byte.
  if (i + need >= s.size()) return {kReplacement, 1};
  for (size_t k = 1; k <= need; k++) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    r = (r << 6) | (b & 0x3F);
  }
  // Catches the remaining overlong forms, such as E0 80 80 decoding to 0, which is below min
  // 0x800, as well as F4 leads past U+10FFFF and encoded surrogates.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kReplacement, 1};
  return {r, need + 1};
}

void Append(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool Valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i++;
      continue;
    }
    Rune r = Decode(s, i);
    if (r.value == kReplacement && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    Rune r = Decode(s, begin);
    if (r.size == 1 && r.value == kReplacement) break;  // invalid byte is not space
    if (!IsSpace(r.value)) break;
    begin += r.size;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    // Backing up stops after three continuation bytes, enough to reach the lead of a four-byte
    // character; stray continuation bytes then fail the whole-character check below.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      start--;
    }
    Rune r = Decode(s, start);
    if (start + r.size != end) break;  // not a whole character: invalid bytes
    if (r.size == 1 && r.value == kReplacement) break;
    if (!IsSpace(r.value)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

size_t Count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); n++) i += Decode(s, i).size;
  return n;
}

std::string_view Truncate(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); k++) i += Decode(s, i).size;
  return s.substr(0, i);
}

}  // namespace ploven::utf8
