#include "prompt.h"

#include <cstdio>
#include <optional>

#include "internal/base/utf8.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "output.h"

namespace ploven {
namespace {

// Longest accepted answer line, its line feed included.
constexpr size_t kMaxLine = 64 * 1024;

// One line from standard input without its line end, or nullopt when nothing
// usable came: end of input before any byte, a read error, or a line too
// long (whose rest is then skipped so the next question starts afresh).
// Bytes are taken one at a time from the shared stdin stream, so successive
// questions over piped input each get their own line and no more.
std::optional<std::string> readLine() {
  std::string line;
  bool any = false;
  bool too_long = false;
  for (;;) {
    int c = std::getc(stdin);
    if (c == EOF) {
      bool failed = std::ferror(stdin) != 0;
      // A console may deliver more after an end-of-input key; let the next
      // question try again rather than staying at end of input for good.
      std::clearerr(stdin);
      if (failed || !any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() + 1 >= kMaxLine) {
      too_long = true;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (too_long) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string prompt(std::string_view question, std::string_view def) {
  std::string q(question);
  if (!def.empty()) {
    q += " [";
    q += def;
    q += "]";
  }
  q += ": ";
  writeOut(q);
  flushOut();
  std::optional<std::string> line = readLine();
  std::string_view answer = line ? utf8::TrimSpace(*line) : std::string_view();
  if (answer.empty()) return std::string(def);
  return std::string(answer);
}

Result<std::string> promptHidden(std::string_view question) {
  writeOut(std::string(question) + ": ");
  flushOut();
  Result<std::string> line = platform::ReadLineNoEcho();
  writeOut("\n");
  flushOut();
  if (!line.ok()) return line.error();
  return std::string(utf8::TrimSpace(*line));
}

std::string expandUser(std::string_view p) {
  if (p.size() < 2 || p.substr(0, 2) != "~/") return std::string(p);
  return path::Join({platform::HomeDir(), p.substr(2)});
}

Target targetCwd(std::string_view explicit_dir, bool original, const session::Meta& meta) {
  if (!explicit_dir.empty()) return {path::Abs(expandUser(explicit_dir)), true};
  if (original && !meta.Cwd.empty()) return {meta.Cwd, false};
  Result<std::string> cwd = platform::CurrentDir();
  return {cwd.ok() ? *cwd : std::string(), true};
}

}  // namespace ploven
