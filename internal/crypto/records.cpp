// JSON forms of Blob and KdfParams, shared with the relay client.
#include "internal/crypto/crypto.h"

namespace ploven::crypto {

void WriteBlob(json::Writer& w, const Blob& blob) {
  // Members are written n then c, so the object text is fixed; records_test pins it byte for byte.
  w.BeginObject().Key("n").String(blob.N).Key("c").String(blob.C).EndObject();
}

Status DecodeBlob(const json::Value& v, std::string_view src, Blob* out) {
  // Each field points into *out, so DecodeRecord fills the caller's Blob directly; meta_test shows
  // an absent member staying empty.
  const json::Field fields[] = {json::StringField("n", &out->N), json::StringField("c", &out->C)};
  return json::DecodeRecord(v, src, "Blob", fields);
}

json::Field BlobField(std::string_view name, Blob* out) {
  // The lambda keeps the pointer, so out must outlive the Field until DecodeRecord has run.
  return json::Field{
      name, [out](const json::Value& v, std::string_view src) { return DecodeBlob(v, src, out); }};
}

void WriteKdfParams(json::Writer& w, const KdfParams& p) {
  w.BeginObject()
      .Key("salt")
      .String(p.Salt)
      .Key("opslimit")
      .Int(p.Opslimit)
      .Key("memlimit")
      .Int(p.Memlimit)
      .Key("alg")
      .Int(p.Alg)
      .Key("keybytes")
      .Int(p.Keybytes)
      .EndObject();
}

Status DecodeKdfParams(const json::Value& v, std::string_view src, KdfParams* out) {
  const json::Field fields[] = {
      json::StringField("salt", &out->Salt), json::Int64Field("opslimit", &out->Opslimit),
      json::Int64Field("memlimit", &out->Memlimit), json::Int64Field("alg", &out->Alg),
      json::Int64Field("keybytes", &out->Keybytes)};
  // The record name shows up in decode errors, as in "field Blob.n" in meta_test.
  return json::DecodeRecord(v, src, "KdfParams", fields);
}

}  // namespace ploven::crypto
