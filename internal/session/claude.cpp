// The Claude Code transcript reader: one JSON object per line, keys at the
// top level, the prompt inside message.content.
#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/session/readers.h"
#include "internal/session/util.h"

namespace ploven::session {

namespace {

// The first prompt is cut to this many characters. The tests show the cut counts code points, not
// bytes.
constexpr size_t kPromptChars = 200;

// A string is its own text. In an array, the first item that is a bare string or an object with
// type "text" decides, even when its text is empty or not a string, because returning false stops
// Items. Other items are skipped, and any other kind of content gives an empty view. For example,
// ["",{"type":"text","text":"no"}] gives "".
template <typename Ops>
std::string_view firstTextOf(typename Ops::V content) {
  if (Ops::IsString(content)) return Ops::Str(content);
  if (!Ops::IsArray(content)) return {};
  std::string_view text;
  Ops::Items(content, [&](typename Ops::V item) {
    if (Ops::IsString(item)) {
      text = Ops::Str(item);
      return false;
    }
    if (Ops::IsObject(item) && getStrOf<Ops>(item, "type") == "text") {
      text = getStrOf<Ops>(item, "text");
      return false;
    }
    return true;
  });
  return text;
}

// Keeps the first non-empty value.
void keepFirst(std::string& field, std::string_view v) {
  if (field.empty() && !v.empty()) field.assign(v);
}

// Keeps the last non-empty value.
void keepLast(std::string& field, std::string_view v) {
  if (!v.empty()) field.assign(v);
}

// Runs once for each line the decoder accepts as an object. Ops abstracts the decoded
// representation. Cwd and GitBranch keep the first non-empty value, and Version and LastTimestamp
// keep the last.
template <typename Ops>
void claudeStep(typename Ops::V line, Meta* m) {
  const std::string_view type = getStrOf<Ops>(line, "type");
  keepFirst(m->Cwd, getStrOf<Ops>(line, "cwd"));
  keepFirst(m->GitBranch, getStrOf<Ops>(line, "gitBranch"));
  keepLast(m->Version, getStrOf<Ops>(line, "version"));
  keepLast(m->LastTimestamp, getStrOf<Ops>(line, "timestamp"));
  if (type == "ai-title") keepLast(m->Title, getStrOf<Ops>(line, "aiTitle"));
  // Only user and assistant lines count as messages.
  if (type == "user" || type == "assistant") m->MessageCount++;
  // A user line that yields no text leaves the prompt empty, so a later user line can supply it.
  if (type == "user" && m->FirstPrompt.empty()) {
    const typename Ops::V message = Ops::Find(line, "message");
    if (Ops::IsObject(message)) {
      const std::string_view text = firstTextOf<Ops>(Ops::Find(message, "content"));
      if (!text.empty()) m->FirstPrompt = truncate(text, kPromptChars);
    }
  }
}

}  // namespace

std::string_view firstText(const json::Value* content) { return firstTextOf<ValueOps>(content); }

// The generic lambda lets claudeStep be instantiated for whatever ops type the decoder passes for
// this line.
void claudeLine(LineDecoder& dec, std::string_view line, Meta* m) {
  dec.Decode(line, [m](auto ops, auto obj) { claudeStep<decltype(ops)>(obj, m); });
}

// Shared with the Codex reader: when no title was found, the first 80 characters of the prompt
// become the title.
void finishTitle(Meta* m) {
  constexpr size_t kTitleChars = 80;
  if (m->Title.empty() && !m->FirstPrompt.empty()) m->Title = truncate(m->FirstPrompt, kTitleChars);
}

// The fields derived from the path are set before any reading. So an unreadable file still returns
// SessionID, EncodedFolder, RelPath and Path, and a failed Stat leaves Size at its default.
Meta parseClaude(const std::string& path, LineDecoding mode) {
  Meta m;
  m.SessionID = stemOf(path);
  m.Source = "claude";
  m.Path = path;
  m.EncodedFolder = path::Base(path::Dir(path));
  m.RelPath = relTo(path, ClaudeHome());
  if (Result<platform::FileInfo> st = platform::Stat(path); st.ok()) m.Size = st->size;
  Result<LineReader> r = lineReader(path);
  if (!r.ok()) return m;
  LineDecoder dec(mode);
  eachLine(*r, [&](std::string_view line) { claudeLine(dec, line, &m); });
  finishTitle(&m);
  return m;
}

// Defaults to kFast decoding.
Meta parseClaude(const std::string& path) { return parseClaude(path, LineDecoding::kFast); }

}  // namespace ploven::session
