// POSIX path rules: "/" separates, there are no volume names and names are
// compared byte for byte.
#include <string>
#include <string_view>

#include "internal/platform/path.h"
#include "internal/platform/path_lexical.h"

namespace ploven::path::posix {
namespace {

struct Rules {
  static constexpr char kSeparator = '/';
  static bool IsSeparator(char c) { return c == '/'; }
  static size_t VolumeNameLen(std::string_view) { return 0; }
  static bool SameWord(std::string_view a, std::string_view b) { return a == b; }
  static void PostClean(lexical::LazyBuf&) {}
  static std::string FromSlash(std::string s) { return s; }
};

}  // namespace

bool IsSeparator(char c) { return Rules::IsSeparator(c); }
size_t VolumeNameLen(std::string_view) { return 0; }
bool IsAbs(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::string Clean(std::string_view p) { return lexical::Clean<Rules>(p); }
std::string Base(std::string_view p) { return lexical::Base<Rules>(p); }
std::string Dir(std::string_view p) { return lexical::Dir<Rules>(p); }

Result<std::string> Rel(std::string_view base, std::string_view target) {
  return lexical::Rel<Rules>(base, target);
}

// Everything from the first non-empty part on is joined; empty parts after
// it only add a separator that Clean removes again.
std::string JoinList(const std::vector<std::string>& parts) {
  std::string joined;
  bool started = false;
  for (const std::string& part : parts) {
    if (!started && part.empty()) continue;
    if (started) joined += '/';
    joined += part;
    started = true;
  }
  if (!started) return "";
  return Clean(joined);
}

std::string Join(std::initializer_list<std::string_view> parts) {
  return JoinList(std::vector<std::string>(parts.begin(), parts.end()));
}

std::string AbsAgainst(std::string_view p, std::string_view cwd) {
  if (IsAbs(p)) return Clean(p);
  return Join({cwd, p});
}

}  // namespace ploven::path::posix
