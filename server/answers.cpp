/*
 * Serialises the server's JSON answer bodies with json::Writer: the session list, one session with
 * its chunks, error details, append results, conflicts and health. Row writes one session object,
 * inserting meta and chunk content as already-encoded JSON through Raw. The list omits chunks but
 * keeps chunk_count.
 */
#include "server/answers.h"

#include "internal/json/json.h"

namespace ploven::server {
namespace {

void Row(json::Writer& w, const SessionRow& row, bool with_chunks) {
  w.BeginObject();
  w.Key("session_id").String(row.session_id);
  w.Key("meta").Raw(row.meta);
  w.Key("content_hash").String(row.content_hash);
  w.Key("size").Int(row.size);
  w.Key("device").String(row.device);
  w.Key("created_at").String(row.created_at);
  w.Key("updated_at").String(row.updated_at);
  w.Key("chunk_count").Int(row.chunk_count);
  if (with_chunks) {
    w.Key("chunks").BeginArray();
    for (const ChunkRow& c : row.chunks) {
      w.BeginObject();
      // Raw embeds content without quoting, so each chunk's content must already be valid JSON
      // text.
      w.Key("seq").Int(c.seq).Key("content").Raw(c.content).Key("plain_size").Int(c.plain_size);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

// Nothing written here can fail to encode (no floating-point values), so
// the result is taken as it is.
std::string Take(json::Writer& w) {
  auto text = w.Take();
  return text ? std::move(text).value() : std::string("{}");
}

}  // namespace

std::string ListAnswer(const std::vector<SessionRow>& rows) {
  json::Writer w;
  w.BeginObject().Key("sessions").BeginArray();
  for (const SessionRow& row : rows) Row(w, row, false);
  w.EndArray().EndObject();
  return Take(w);
}

std::string SessionAnswer(const SessionRow& row) {
  json::Writer w;
  Row(w, row, true);
  return Take(w);
}

std::string DetailAnswer(std::string_view detail) {
  json::Writer w;
  w.BeginObject().Key("detail").String(detail).EndObject();
  return Take(w);
}

std::string AppendAcceptedAnswer(int64_t size) {
  json::Writer w;
  w.BeginObject().Key("size").Int(size).EndObject();
  return Take(w);
}

// The detail here is a nested object rather than the string used by DetailAnswer, and it carries
// the size the server currently holds.
std::string ConflictAnswer(int64_t current_size) {
  json::Writer w;
  w.BeginObject().Key("detail").BeginObject().Key("current_size").Int(current_size);
  w.EndObject().EndObject();
  return Take(w);
}

std::string HealthAnswer(std::string_view version) {
  json::Writer w;
  w.BeginObject().Key("status").String("ok").Key("version").String(version).EndObject();
  return Take(w);
}

}  // namespace ploven::server
