// The Codex rollout reader. Two layouts: enveloped lines {"timestamp",
// "type", "payload"} and the older flat one, a header line without a type
// followed by {"type":"message","role",...} lines.
#include "internal/base/utf8.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/session/patterns.h"
#include "internal/session/readers.h"
#include "internal/session/util.h"

namespace ploven::session {

namespace {

// The first prompt is cut to this many characters, counted in code points.
constexpr size_t kPromptChars = 200;

// These are the content item types whose "text" field may supply a prompt.
bool isTextType(std::string_view t) {
  return t == "text" || t == "input_text" || t == "output_text";
}

// Unlike the Claude rule, bare strings in an array are skipped. An item of a text type whose text
// is empty or not a string does not end the search, because the callback continues while text is
// empty. For example, [{"type":"input_text","text":""},{"type":"text","text":"hello"}] gives
// "hello".
template <typename Ops>
std::string_view codexTextOf(typename Ops::V content) {
  if (Ops::IsString(content)) return Ops::Str(content);
  if (!Ops::IsArray(content)) return {};
  std::string_view text;
  Ops::Items(content, [&](typename Ops::V item) {
    if (!Ops::IsObject(item) || !isTextType(getStrOf<Ops>(item, "type"))) return true;
    text = getStrOf<Ops>(item, "text");
    return text.empty();
  });
  return text;
}

// The branch of a "git" object, or "".
template <typename Ops>
std::string_view branchOf(typename Ops::V obj) {
  const typename Ops::V git = Ops::Find(obj, "git");
  return Ops::IsObject(git) ? getStrOf<Ops>(git, "branch") : std::string_view();
}

// Empty values never overwrite an earlier value.
void keepLast(std::string& field, std::string_view v) {
  if (!v.empty()) field.assign(v);
}

// Injected messages (instructions, environment context) start with a tag
// after leading blanks; they are not what the user typed.
bool isTagged(std::string_view text) {
  // Only spaces, tabs and line feeds are skipped. A carriage return or any other byte before '<'
  // means the text is not tagged.
  const size_t i = text.find_first_not_of(" \t\n");
  return i != std::string_view::npos && text[i] == '<';
}

// A cwd tag can fill an empty Cwd, after trimming, even from tagged text. Only untagged text can
// become the prompt. A blank tag trims to empty, which leaves Cwd open for a later line.
void userText(std::string_view text, Meta* m) {
  if (m->Cwd.empty()) {
    if (const auto dir = findCwdTag(text)) m->Cwd.assign(utf8::TrimSpace(*dir));
  }
  if (m->FirstPrompt.empty() && !isTagged(text)) m->FirstPrompt = truncate(text, kPromptChars);
}

template <typename Ops>
void codexStep(typename Ops::V line, Meta* m) {
  using V = typename Ops::V;
  const std::string_view type = getStrOf<Ops>(line, "type");
  V payload = Ops::Find(line, "payload");
  // A payload that is not an object is replaced by Absent, so every lookup on it below finds
  // nothing.
  if (!Ops::IsObject(payload)) payload = Ops::Absent();
  // Taken from every line, whatever its type.
  keepLast(m->LastTimestamp, getStrOf<Ops>(line, "timestamp"));

  // The header's id replaces the id taken from the file name. Cwd is assigned only while it is
  // empty, so the first header with a cwd wins.
  if (type == "session_meta") {
    keepLast(m->SessionID, getStrOf<Ops>(payload, "id"));
    if (m->Cwd.empty()) m->Cwd.assign(getStrOf<Ops>(payload, "cwd"));
    keepLast(m->Version, getStrOf<Ops>(payload, "cli_version"));
    keepLast(m->GitBranch, branchOf<Ops>(payload));
    return;
  }
  // The flat header has no string type and does have an instructions key, whose value may even be
  // null. Its id and cwd are not read.
  if (type.empty() && Ops::Present(Ops::Find(line, "instructions"))) {
    keepLast(m->GitBranch, branchOf<Ops>(line));
    keepLast(m->Version, getStrOf<Ops>(line, "cli_version"));
    return;
  }

  std::string_view role;
  V content;
  if (type == "response_item" && getStrOf<Ops>(payload, "type") == "message") {
    role = getStrOf<Ops>(payload, "role");
    content = Ops::Find(payload, "content");
  } else if (type == "message") {
    role = getStrOf<Ops>(line, "role");
    content = Ops::Find(line, "content");
  } else {
    return;
  }
  // Other roles, such as system or developer, are not counted.
  if (role == "user" || role == "assistant") m->MessageCount++;
  // Once both Cwd and the prompt are known, no further text is extracted.
  if (role != "user" || (!m->Cwd.empty() && !m->FirstPrompt.empty())) return;
  const std::string_view text = codexTextOf<Ops>(content);
  if (!text.empty()) userText(text, m);
}

}  // namespace

std::string_view codexText(const json::Value* content) { return codexTextOf<ValueOps>(content); }

void codexLine(LineDecoder& dec, std::string_view line, Meta* m) {
  dec.Decode(line, [m](auto ops, auto obj) { codexStep<decltype(ops)>(obj, m); });
}

// SessionID starts as the file stem, then a UUID in the file name replaces it, and then any
// session_meta id replaces that. The fields derived from the path survive an unreadable file.
Meta parseCodex(const std::string& path, LineDecoding mode) {
  Meta m;
  m.SessionID = stemOf(path);
  m.Source = "codex";
  m.Path = path;
  m.RelPath = relTo(path, CodexHome());
  const std::string name = path::Base(path);
  if (const auto id = findUUID(name)) m.SessionID.assign(*id);
  if (Result<platform::FileInfo> st = platform::Stat(path); st.ok()) m.Size = st->size;
  Result<LineReader> r = lineReader(path);
  if (!r.ok()) return m;
  LineDecoder dec(mode);
  eachLine(*r, [&](std::string_view line) { codexLine(dec, line, &m); });
  // Fills an empty title from the prompt, as for Claude.
  finishTitle(&m);
  return m;
}

// Defaults to kFast decoding.
Meta parseCodex(const std::string& path) { return parseCodex(path, LineDecoding::kFast); }

}  // namespace ploven::session
