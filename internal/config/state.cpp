// state.json, the push state. Reading never fails: a broken file only costs
// the next push a comparison against the relay.
#include "internal/config/config.h"
#include "internal/json/json.h"
#include "internal/platform/platform.h"

namespace ploven::config {

State LoadState() {
  State state;
  Result<std::string> data = platform::ReadFile(StatePath());
  if (!data.ok()) return state;
  Result<json::Value> v = json::Decode(*data);
  if (!v.ok() || !v->is_object()) return state;
  // Every member becomes an entry, even one whose value is not an object
  // (it stays zero); within an entry, fields of the wrong kind stay zero
  // while the others are kept. A later duplicate replaces an earlier one.
  for (const json::Member& m : v->as_object()) {
    StateEntry e;
    const json::Field fields[] = {json::Int64Field("offset", &e.Offset),
                                  json::StringField("hash", &e.Hash)};
    (void)json::DecodeRecord(m.value, *data, "StateEntry", fields);
    state[m.key] = std::move(e);
  }
  return state;
}

Status SaveState(const State& state) {
  Status st = platform::MkdirAll(Dir(), 0700);
  if (!st.ok()) return st;
  json::Writer w(json::EncodeOptions{.escape_html = true, .indent = false});
  w.BeginObject();
  for (const auto& [id, e] : state) {
    w.Key(id).BeginObject().Key("offset").Int(e.Offset).Key("hash").String(e.Hash).EndObject();
  }
  w.EndObject();
  Result<std::string> text = w.Take();
  if (!text.ok()) return text.error();
  return platform::WriteFile(StatePath(), *text, 0600);
}

}  // namespace ploven::config
