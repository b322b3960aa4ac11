// The JSON form of Meta: the record sealed beside every uploaded transcript.
#include <vector>

#include "internal/session/session.h"

namespace ploven::session {

namespace {

// An absent key decodes back to an empty string, so leaving empty strings out still lets a Meta
// round-trip unchanged.
void optional(json::Writer& w, std::string_view key, const std::string& v) {
  if (!v.empty()) w.Key(key).String(v);
}

}  // namespace

// The order of the Key calls fixes the member order of the text. session_id, source, message_count
// and size are written unconditionally, so Meta{} gives exactly those four members.
void WriteMeta(json::Writer& w, const Meta& m) {
  w.BeginObject();
  w.Key("session_id").String(m.SessionID);
  w.Key("source").String(m.Source);
  optional(w, "path", m.Path);
  optional(w, "rel_path", m.RelPath);
  optional(w, "cwd", m.Cwd);
  optional(w, "title", m.Title);
  optional(w, "git_branch", m.GitBranch);
  optional(w, "version", m.Version);
  optional(w, "host", m.Host);
  w.Key("message_count").Int(m.MessageCount);
  optional(w, "first_prompt", m.FirstPrompt);
  optional(w, "last_timestamp", m.LastTimestamp);
  w.Key("size").Int(m.Size);
  optional(w, "encoded_folder", m.EncodedFolder);
  w.EndObject();
}

std::string MarshalMeta(const Meta& m) {
  json::Writer w(json::EncodeOptions{.escape_html = true});
  WriteMeta(w, m);
  // Only strings and integers are written, which cannot fail.
  Result<std::string> text = w.Take();
  // If Take ever fails, the result is an empty string rather than an error.
  return text.ok() ? std::move(text).value() : std::string();
}

Status DecodeMeta(const json::Value& v, std::string_view src, Meta* out) {
  // Each field binds a JSON key to the member of out it fills. The keys are the ones WriteMeta
  // writes, so MarshalMeta output decodes back.
  const std::vector<json::Field> fields = {
      json::StringField("session_id", &out->SessionID),
      json::StringField("source", &out->Source),
      json::StringField("path", &out->Path),
      json::StringField("rel_path", &out->RelPath),
      json::StringField("cwd", &out->Cwd),
      json::StringField("title", &out->Title),
      json::StringField("git_branch", &out->GitBranch),
      json::StringField("version", &out->Version),
      json::StringField("host", &out->Host),
      json::Int64Field("message_count", &out->MessageCount),
      json::StringField("first_prompt", &out->FirstPrompt),
      json::StringField("last_timestamp", &out->LastTimestamp),
      json::Int64Field("size", &out->Size),
      json::StringField("encoded_folder", &out->EncodedFolder),
  };
  // "Meta" is the record name that appears in errors such as "field Meta.title of type string".
  return json::DecodeRecord(v, src, "Meta", fields);
}

Status UnmarshalMeta(std::string_view text, Meta* out) {
  Result<json::Value> v = json::Decode(text);
  // A syntax error returns here before any field of out is touched.
  if (!v.ok()) return v.error();
  return DecodeMeta(*v, text, out);
}

}  // namespace ploven::session
