// Windows path rules: "\" and "/" both separate, results use "\", a path may
// begin with a volume name (a drive "C:", a UNC share "\\host\share" or a
// device prefix "\\.\x", "\\?\x", "\??\x"), and names compare without
// regard to case. Compiled on every system so the rules are tested here too.
#include <string>
#include <string_view>

#include "internal/platform/path.h"
#include "internal/platform/path_lexical.h"

namespace ploven::path::windows {
namespace {

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when s begins with prefix, ignoring case and treating both
// separators alike; the byte after the prefix, if any, must separate.
bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (IsSeparator(prefix[i])) {
      if (!IsSeparator(s[i])) return false;
    } else if (ToUpper(prefix[i]) != ToUpper(s[i])) {
      return false;
    }
  }
  return s.size() == prefix.size() || IsSeparator(s[prefix.size()]);
}

// Length of "\\host\share" after a prefix of prefix_len bytes.
size_t UncLen(std::string_view p, size_t prefix_len) {
  int count = 0;
  for (size_t i = prefix_len; i < p.size(); ++i) {
    if (IsSeparator(p[i]) && ++count == 2) return i;
  }
  return p.size();
}

struct Rules {
  static constexpr char kSeparator = '\\';
  static bool IsSeparator(char c) { return windows::IsSeparator(c); }
  static size_t VolumeNameLen(std::string_view p) { return windows::VolumeNameLen(p); }
  // Case-insensitive for ASCII letters; other bytes must match exactly.
  static bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    }
    return true;
  }
  // Cleaning must not turn a relative path into one with a volume: a first
  // element holding ':' ("a/../c:" would become "c:") gets ".\" in front, and
  // a result starting "\??" (a device path) gets "\.".
  static void PostClean(lexical::LazyBuf& out) {
    if (out.vol_len() != 0 || !out.modified()) return;
    const std::string& buf = out.buf();
    for (size_t i = 0; i < out.w(); ++i) {
      if (IsSeparator(buf[i])) break;
      if (buf[i] == ':') {
        out.Prepend(".\\");
        return;
      }
    }
    if (out.w() >= 3 && IsSeparator(buf[0]) && buf[1] == '?' && buf[2] == '?') out.Prepend("\\.");
  }
  static std::string FromSlash(std::string s) {
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
    return s;
  }
};

}  // namespace

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t VolumeNameLen(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':') return 2;  // drive letter
  if (p.empty() || !IsSeparator(p[0])) return 0;
  if (HasPrefixFold(p, "\\\\.\\UNC")) return UncLen(p, 8);
  if (HasPrefixFold(p, "\\\\.") || HasPrefixFold(p, "\\\\?") || HasPrefixFold(p, "\\??")) {
    // A device path: the element after the prefix belongs to the volume.
    if (p.size() == 3) return 3;
    for (size_t i = 4; i < p.size(); ++i) {
      if (IsSeparator(p[i])) return i;
    }
    return p.size();
  }
  if (p.size() >= 2 && IsSeparator(p[1])) return UncLen(p, 2);
  return 0;
}

bool IsAbs(std::string_view p) {
  const size_t vol_len = VolumeNameLen(p);
  if (vol_len == 0) return false;
  if (IsSeparator(p[0]) && IsSeparator(p[1])) return true;  // UNC or device
  return p.size() > vol_len && IsSeparator(p[vol_len]);
}

std::string Clean(std::string_view p) { return lexical::Clean<Rules>(p); }
std::string Base(std::string_view p) { return lexical::Base<Rules>(p); }
std::string Dir(std::string_view p) { return lexical::Dir<Rules>(p); }

Result<std::string> Rel(std::string_view base, std::string_view target) {
  return lexical::Rel<Rules>(base, target);
}

std::string JoinList(const std::vector<std::string>& parts) {
  std::string b;
  char last = 0;
  for (std::string_view e : parts) {
    if (b.empty()) {
      // The first non-empty part goes in unchanged.
    } else if (IsSeparator(last)) {
      // No second leading separator, so joined parts never form a UNC name.
      while (!e.empty() && IsSeparator(e[0])) e.remove_prefix(1);
      // "\" followed by "??" would read as a device path.
      if (b.size() == 1 && e.substr(0, 2) == "??" && (e.size() == 2 || IsSeparator(e[2]))) {
        b += ".\\";
      }
    } else if (last == ':') {
      // "C:" + "x" stays relative to the drive's current folder: "C:x".
    } else {
      b += '\\';
      last = '\\';
    }
    if (!e.empty()) {
      b += e;
      last = e.back();
    }
  }
  if (b.empty()) return "";
  return Clean(b);
}

std::string Join(std::initializer_list<std::string_view> parts) {
  return JoinList(std::vector<std::string>(parts.begin(), parts.end()));
}

// Relative forms that still name a volume or a root resolve the way the
// system does: "\x" on the current volume, "C:x" in the current folder when
// that is on drive C and at the drive's root otherwise.
std::string AbsAgainst(std::string_view p, std::string_view cwd) {
  if (IsAbs(p)) return Clean(p);
  const size_t cwd_vol_len = VolumeNameLen(cwd);
  const size_t vol_len = VolumeNameLen(p);
  if (vol_len > 0) {
    if (Rules::SameWord(p.substr(0, vol_len), cwd.substr(0, cwd_vol_len))) {
      return Join({cwd, p.substr(vol_len)});
    }
    return Clean(std::string(p.substr(0, vol_len)) + "\\" + std::string(p.substr(vol_len)));
  }
  if (!p.empty() && IsSeparator(p[0]))
    return Clean(std::string(cwd.substr(0, cwd_vol_len)) + std::string(p));
  return Join({cwd, p});
}

}  // namespace ploven::path::windows
