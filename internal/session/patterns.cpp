/*
 * Hand-written matchers for the patterns declared in patterns.h: an ASCII letter-or-digit test, a
 * leftmost UUID scan and extraction of the text inside a cwd tag.
 */
#include "internal/session/patterns.h"

#include <cstddef>

namespace ploven::session {

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a UUID starts at s[i] (s has at least 36 bytes from i).
bool uuidAt(std::string_view s, size_t i) {
  // The groups are 8-4-4-4-12, so the dashes fall at offsets 8, 13 (8+1+4), 18 and 23, and the
  // whole UUID is 36 bytes long.
  for (size_t k = 0; k < 36; k++) {
    const char c = s[i + k];
    if (k == 8 || k == 13 || k == 18 || k == 23) {
      if (c != '-') return false;
    } else if (!isHex(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isNonAlnum(char32_t c) {
  // Any code point above ASCII, and any invalid byte, counts as non-alphanumeric.
  return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

std::optional<std::string_view> findUUID(std::string_view s) {
  constexpr size_t kLen = 36;
  // The loop bound i + kLen <= size keeps uuidAt's 36-byte precondition. An input shorter than 36
  // bytes returns nullopt.
  for (size_t i = 0; i + kLen <= s.size(); i++) {
    if (uuidAt(s, i)) return s.substr(i, kLen);
  }
  return std::nullopt;
}

std::optional<std::string_view> findCwdTag(std::string_view s) {
  constexpr std::string_view kOpen = "<cwd>";
  constexpr std::string_view kClose = "</cwd>";
  const size_t open = s.find(kOpen);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t begin = open + kOpen.size();
  // The search for the closing tag starts after the opening one, so a "</cwd>" before "<cwd>" is
  // ignored. For example, "<cwd></cwd>" gives an empty view, not nullopt.
  const size_t close = s.find(kClose, begin);
  if (close == std::string_view::npos) return std::nullopt;
  return s.substr(begin, close - begin);
}

}  // namespace ploven::session
