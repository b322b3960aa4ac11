// Enumeration of every local transcript, and the id each one has on the
// relay. Only folder listings are read here; no transcript is opened.
#include <algorithm>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"
#include "internal/session/patterns.h"
#include "internal/session/session.h"
#include "internal/session/util.h"

namespace ploven::session {

namespace {

// Lists each non-link subfolder of ProjectsDir in byte order, adding that folder's ".jsonl" files
// sorted by full path. Files deeper than one level are not seen. A projects folder that cannot be
// read adds nothing, and a subfolder that cannot be read is skipped.
void appendClaude(std::vector<SessionFile>* out) {
  const std::string projects = ProjectsDir();
  Result<std::vector<platform::DirEntry>> entries = platform::ReadDir(projects);
  if (!entries.ok()) return;
  std::vector<std::string> folders;
  for (const platform::DirEntry& e : *entries) {
    if (e.is_dir && !e.is_link) folders.push_back(e.name);
  }
  // std::sort on strings is byte order, so "B-proj" comes before "a-proj".
  std::sort(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    const std::string dir = path::Join({projects, folder});
    Result<std::vector<platform::DirEntry>> files = platform::ReadDir(dir);
    if (!files.ok()) continue;
    std::vector<std::string> paths;
    for (const platform::DirEntry& f : *files) {
      // The suffix match is case-sensitive ("X.JSONL" is not taken), and names starting with "."
      // are included.
      if (f.name.ends_with(".jsonl")) paths.push_back(path::Join({dir, f.name}));
    }
    std::sort(paths.begin(), paths.end());
    for (std::string& p : paths) out->push_back({"claude", std::move(p)});
  }
}

void appendCodex(std::vector<SessionFile>* out) {
  const std::string root = CodexSessionsDir();
  Result<platform::FileInfo> st = platform::Stat(root);
  // A missing root, or a plain file at that path, yields no Codex entries.
  if (!st.ok() || !st->is_dir) return;
  std::vector<std::string> paths;
  platform::Walk(root, [&](const std::string& p, const platform::DirEntry& e) {
    // Matches at any depth, but only entries that are not folders: a folder named
    // "rollout-x.jsonl" is passed over while files inside it still count.
    if (!e.is_dir && e.name.starts_with("rollout-") && e.name.ends_with(".jsonl")) {
      paths.push_back(p);
    }
  });
  std::sort(paths.begin(), paths.end());
  for (std::string& p : paths) out->push_back({"codex", std::move(p)});
}

}  // namespace

// All Claude entries come before all Codex entries, because each appender sorts only the block it
// adds.
std::vector<SessionFile> IterSessions() {
  std::vector<SessionFile> out;
  appendClaude(&out);
  appendCodex(&out);
  return out;
}

// Reads the file name only. For source exactly "codex", the UUID in the name wins:
// "rollout-2025-05-07-5973b6c0-….jsonl" gives the UUID. Otherwise, or when no UUID is found, the
// stem is used.
std::string QuickID(std::string_view source, std::string_view p) {
  const std::string name = path::Base(p);
  if (source == "codex") {
    if (const auto id = findUUID(name)) return std::string(*id);
  }
  return stemOf(name);
}

Meta Parse(std::string_view source, const std::string& path) {
  // The match is exact and case-sensitive, so "", "CODEX" and anything else go to the Claude
  // reader.
  return source == "codex" ? parseCodex(path) : parseClaude(path);
}

}  // namespace ploven::session
