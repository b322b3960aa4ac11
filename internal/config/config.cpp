// config.json: read leniently (any member order, names in any letter case,
// unknown members ignored), written in one fixed indented layout.
#include "internal/config/config.h"
#include "internal/json/json.h"
#include "internal/platform/platform.h"

namespace ploven::config {

// An empty Salt decodes to an empty string without error.
Result<std::string> Config::SaltBytes() const { return crypto::B64d(Salt); }

Result<std::optional<Config>> Load() {
  Result<std::string> data = platform::ReadFile(Path());
  if (!data.ok()) {
    // Only a missing file means not configured; any other read failure, such as a directory at the
    // path, is returned as an error.
    if (data.error().Is(Error::Kind::kNotExist)) return std::optional<Config>();
    return data.error();
  }
  Result<json::Value> v = json::Decode(*data);
  if (!v.ok()) return v.error();
  Config c;
  // Each field binds a member name to a member of c, so DecodeRecord fills c in place, and members
  // that are absent keep their defaults.
  const json::Field fields[] = {
      json::StringField("server_url", &c.ServerURL), json::StringField("token", &c.Token),
      json::StringField("salt", &c.Salt), json::StringField("device", &c.Device),
      json::BoolField("cache_key", &c.CacheKey)};
  Status st = json::DecodeRecord(*v, *data, "Config", fields);
  if (!st.ok()) return st.error();
  return std::optional<Config>(std::move(c));
}

Status Save(const Config& c) {
  // The directory is created first so that a fresh home can be saved into, and a failure here is
  // returned before anything is written.
  Status st = platform::MkdirAll(Dir(), 0700);
  if (!st.ok()) return st;
  json::Writer w(json::EncodeOptions{.escape_html = true, .indent = true});
  w.BeginObject()
      .Key("server_url")
      .String(c.ServerURL)
      .Key("token")
      .String(c.Token)
      .Key("salt")
      .String(c.Salt)
      .Key("device")
      .String(c.Device)
      .Key("cache_key")
      .Bool(c.CacheKey)
      .EndObject();
  Result<std::string> text = w.Take();
  if (!text.ok()) return text.error();
  return platform::WriteFile(Path(), *text, 0600);
}

}  // namespace ploven::config
