// Where the agent CLIs keep their transcripts. Consulted anew on every call:
// nothing about the environment is cached.
#include "internal/base/utf8.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/session/patterns.h"
#include "internal/session/session.h"
#include "internal/session/util.h"

namespace ploven::session {

namespace {

// The variable's value, expanded, or `fallback` under the home folder when it
// is unset or empty.
std::string homeFrom(const char* var, std::string_view fallback) {
  const std::string v = platform::GetenvOr(var);
  if (!v.empty()) return expand(v);
  return path::Join({home(), fallback});
}

}  // namespace

std::string ClaudeHome() { return homeFrom("CLAUDE_CONFIG_DIR", ".claude"); }

std::string ProjectsDir() { return path::Join({ClaudeHome(), "projects"}); }

std::string CodexHome() { return homeFrom("CODEX_HOME", ".codex"); }

std::string CodexSessionsDir() { return path::Join({CodexHome(), "sessions"}); }

std::string EncodeCwd(std::string_view cwd) {
  std::string out;
  out.reserve(cwd.size());
  for (size_t i = 0; i < cwd.size();) {
    const utf8::Rune r = utf8::Decode(cwd, i);
    if (isNonAlnum(r.value)) {
      out.push_back('-');
    } else {
      out.push_back(static_cast<char>(r.value));
    }
    i += r.size;
  }
  return out;
}

std::string ProjectFolderFor(std::string_view cwd) {
  return path::Join({ProjectsDir(), EncodeCwd(cwd)});
}

}  // namespace ploven::session
