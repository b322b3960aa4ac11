// Opening the sealed summaries stored beside every session on the relay.
#include "internal/engine/engine.h"

#include "internal/json/json.h"

namespace ploven::engine {

Result<crypto::Blob> blobFromRaw(std::string_view raw) {
  Result<json::Value> v = json::Decode(raw);
  if (!v.ok()) return v.error();
  crypto::Blob blob;
  // Some relays store the blob as a string holding its JSON; null counts as
  // such a string with empty text, which then fails as empty input.
  if (v->is_string() || v->is_null()) {
    std::string text = v->is_string() ? v->as_string() : std::string();
    Result<json::Value> inner = json::Decode(text);
    if (!inner.ok()) return inner.error();
    Status s = crypto::DecodeBlob(*inner, text, &blob);
    if (!s.ok()) return s.error();
    return blob;
  }
  Status s = crypto::DecodeBlob(*v, raw, &blob);
  if (!s.ok()) return s.error();
  return blob;
}

Result<session::Meta> DecryptMeta(const relay::SessionRow& row, const crypto::Key& key) {
  Result<crypto::Blob> blob = blobFromRaw(row.Meta);
  if (!blob.ok()) return blob.error();
  session::Meta meta;
  Status s = crypto::DecryptJSON(
      *blob,
      [&meta](const json::Value& v, std::string_view src) {
        return session::DecodeMeta(v, src, &meta);
      },
      key);
  if (!s.ok()) return s.error();
  if (!row.SessionID.empty()) meta.SessionID = row.SessionID;
  return meta;
}

}  // namespace ploven::engine
