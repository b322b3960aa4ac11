// Local session stores: where Claude Code and Codex keep their transcripts on
// this device, the summary `Meta` of one transcript, the two transcript
// readers and the enumeration of every local transcript. Only local files are
// read here; nothing talks to the relay or encrypts.
//
// Lengths "in characters" count Unicode code points (an invalid UTF-8 byte
// counts as one character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/json/json.h"

namespace ploven::session {

// Summary of one transcript. Its JSON form keeps the members in this order;
// string members other than session_id and source are left out when empty,
// message_count and size are always written.
struct Meta {
  std::string SessionID;      // "session_id"
  std::string Source;         // "source": "claude" or "codex"
  std::string Path;           // "path": as passed to the reader
  std::string RelPath;        // "rel_path": relative to the agent's home folder
  std::string Cwd;            // "cwd"
  std::string Title;          // "title"
  std::string GitBranch;      // "git_branch"
  std::string Version;        // "version"
  std::string Host;           // "host": set by the upload engine only
  int64_t MessageCount = 0;   // "message_count"
  std::string FirstPrompt;    // "first_prompt": at most 200 characters
  std::string LastTimestamp;  // "last_timestamp": as written in the transcript
  int64_t Size = 0;           // "size": file size when summarised
  std::string EncodedFolder;  // "encoded_folder": Claude Code project folder

  bool operator==(const Meta&) const = default;
};

// Writes the JSON object of `m` into `w`.
void WriteMeta(json::Writer& w, const Meta& m);
// The JSON text of `m` with <, > and & escaped, as every sealed record is
// written.
std::string MarshalMeta(const Meta& m);
// Fills `out` from a decoded JSON object (json::DecodeRecord rules: absent
// members leave fields as they are, unknown ones are ignored, a member of the
// wrong kind is an error such as "json: cannot unmarshal number into field
// Meta.title of type string").
Status DecodeMeta(const json::Value& v, std::string_view src, Meta* out);
// Decodes JSON text into `out`.
Status UnmarshalMeta(std::string_view text, Meta* out);

// ---- Folders ------------------------------------------------------------

// CLAUDE_CONFIG_DIR (a leading "~/" expanded, otherwise as is) or ~/.claude.
std::string ClaudeHome();
// ClaudeHome joined with "projects".
std::string ProjectsDir();
// CODEX_HOME (a leading "~/" expanded, otherwise as is) or ~/.codex.
std::string CodexHome();
// CodexHome joined with "sessions".
std::string CodexSessionsDir();
// Claude Code's project-folder name for a working directory: every character
// other than an ASCII letter or digit becomes one "-" (a multi-byte character
// one dash, an invalid byte one dash, runs not collapsed).
std::string EncodeCwd(std::string_view cwd);
// ProjectsDir joined with EncodeCwd(cwd).
std::string ProjectFolderFor(std::string_view cwd);

// ---- Readers ------------------------------------------------------------

// Summarise one transcript. They never fail: an unreadable file gives the
// fields known from its path (and size), lines that are not JSON objects are
// skipped.
Meta parseClaude(const std::string& path);
Meta parseCodex(const std::string& path);

// ---- Enumeration --------------------------------------------------------

struct SessionFile {
  std::string Source;  // "claude" or "codex"
  std::string Path;

  bool operator==(const SessionFile&) const = default;
};

// Every Claude Code transcript (project folders in byte order, files in each
// in byte order), then every Codex rollout below the sessions folder (all
// paths in byte order). Missing or unreadable folders contribute nothing.
std::vector<SessionFile> IterSessions();

// The relay id of a transcript, from its file name alone: for "codex" the
// leftmost UUID in the name when there is one; otherwise the name without a
// final ".jsonl".
std::string QuickID(std::string_view source, std::string_view path);

// parseCodex when source is exactly "codex", else parseClaude.
Meta Parse(std::string_view source, const std::string& path);

}  // namespace ploven::session
