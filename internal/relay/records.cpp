// JSON form of the relay's records. Bodies are written by hand so the keys
// come in exactly the order the relay documents; sealed members of answers
// are kept raw because the summary opener accepts two shapes of them.
#include <string>
#include <vector>

#include "internal/relay/wire.h"

namespace ploven::relay {
namespace {

// The members a ReplaceBody and an AppendBody share, in wire order.
void writeReplaceMembers(json::Writer& w, const ReplaceBody& b) {
  w.Key("meta");
  crypto::WriteBlob(w, b.Meta);
  w.Key("content_hash").String(b.ContentHash);
  w.Key("size").Int(b.Size);
  if (!b.Device.empty()) w.Key("device").String(b.Device);
  w.Key("chunks").BeginArray();
  for (const ChunkIn& c : b.Chunks) {
    w.BeginObject().Key("content");
    crypto::WriteBlob(w, c.Content);
    w.Key("plain_size").Int(c.PlainSize).EndObject();
  }
  w.EndArray();
}

// A field holding an array of records, each filled by `fill_one`. Null
// empties the vector; another non-array is a type error.
template <typename T>
json::Field arrayField(std::string_view name, std::string_view want, std::vector<T>* out,
                       Fill (*fill_one)(T*)) {
  return {name,
          [=](const json::Value& v, std::string_view src) -> Status {
            out->clear();  // null empties the list, like a fresh decode
            if (v.is_null()) return Ok();
            if (!v.is_array()) return json::TypeError(v, "", name, want);
            out->resize(v.as_array().size());
            Status first;
            for (size_t i = 0; i < out->size(); ++i) {
              Status st = fill_one(&(*out)[i])(v.as_array()[i], src);
              if (!st.ok() && first.ok()) first = st;
            }
            return first;
          },
          /*keeps_null=*/true};
}

Fill fillChunkRow(ChunkRow* out) {
  return [out](const json::Value& v, std::string_view src) {
    const json::Field fields[] = {
        json::Int64Field("seq", &out->Seq),
        json::RawField("content", &out->Content),
        json::Int64Field("plain_size", &out->PlainSize),
    };
    return json::DecodeRecord(v, src, "ChunkRow", fields);
  };
}

}  // namespace

Result<std::string> encodeKdfParams(const crypto::KdfParams& p) {
  json::Writer w;
  crypto::WriteKdfParams(w, p);
  return w.Take();
}

Result<std::string> encodeReplaceBody(const ReplaceBody& b) {
  json::Writer w;
  w.BeginObject();
  writeReplaceMembers(w, b);
  w.EndObject();
  return w.Take();
}

Result<std::string> encodeAppendBody(const AppendBody& b) {
  json::Writer w;
  w.BeginObject();
  writeReplaceMembers(w, b);
  w.Key("base_size").Int(b.BaseSize).EndObject();
  return w.Take();
}

Fill fillHealth(json::Value* out) {
  return [out](const json::Value& v, std::string_view) -> Status {
    if (v.is_null()) return Ok();
    if (!v.is_object()) {
      return Error("json: cannot unmarshal " + std::string(v.type_name()) +
                   " into value of type map[string]any");
    }
    *out = v;
    return Ok();
  };
}

Fill fillKdfParams(crypto::KdfParams* out) {
  return [out](const json::Value& v, std::string_view src) {
    return crypto::DecodeKdfParams(v, src, out);
  };
}

Fill fillSessionRow(SessionRow* out) {
  return [out](const json::Value& v, std::string_view src) {
    const json::Field fields[] = {
        json::StringField("session_id", &out->SessionID),
        json::RawField("meta", &out->Meta),
        json::StringField("content_hash", &out->ContentHash),
        json::Int64Field("size", &out->Size),
        json::StringField("device", &out->Device),
        json::StringField("updated_at", &out->UpdatedAt),
        json::StringField("created_at", &out->CreatedAt),
        json::Int64Field("chunk_count", &out->ChunkCount),
        arrayField<ChunkRow>("chunks", "[]relay.ChunkRow", &out->Chunks, fillChunkRow),
    };
    return json::DecodeRecord(v, src, "SessionRow", fields);
  };
}

Fill fillSessionList(std::vector<SessionRow>* out) {
  return [out](const json::Value& v, std::string_view src) {
    const json::Field fields[] = {
        arrayField<SessionRow>("sessions", "[]relay.SessionRow", out, fillSessionRow),
    };
    return json::DecodeRecord(v, src, "listAnswer", fields);
  };
}

Fill fillAppendAccepted(int64_t* size) {
  return [size](const json::Value& v, std::string_view src) {
    const json::Field fields[] = {json::Int64Field("size", size)};
    return json::DecodeRecord(v, src, "appendAnswer", fields);
  };
}

Fill fillAppendConflict(int64_t* current_size) {
  return [current_size](const json::Value& v, std::string_view src) {
    const json::Field detail[] = {json::Int64Field("current_size", current_size)};
    const json::Field fields[] = {
        {"detail",
         [&detail](const json::Value& d, std::string_view s) {
           return json::DecodeRecord(d, s, "conflictDetail", detail);
         }},
    };
    return json::DecodeRecord(v, src, "conflictAnswer", fields);
  };
}

}  // namespace ploven::relay
