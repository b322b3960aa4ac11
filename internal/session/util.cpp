/*
 * Thin wrappers over the platform, path, JSON and UTF-8 libraries. relTo turns any Rel failure or
 * upward result into an empty string, and stemOf strips only an exact lowercase .jsonl suffix from
 * the base name.
 */
#include "internal/session/util.h"

#include "internal/base/utf8.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"

namespace ploven::session {

std::string home() { return platform::HomeDir(); }

std::string expand(const std::string& p) {
  // The size check comes first so that a lone "~" is never indexed past its end.
  if (p.size() >= 2 && p[0] == '~' && p[1] == '/') {
    return path::Join({home(), std::string_view(p).substr(2)});
  }
  return p;
}

std::string relTo(std::string_view p, std::string_view base) {
  Result<std::string> rel = path::Rel(base, p);
  if (!rel.ok() || rel->starts_with("..")) return "";
  return std::move(rel).value();
}

std::string_view getStr(const json::Value* obj, std::string_view key) {
  if (obj == nullptr) return {};
  return obj->GetString(key);
}

std::string truncate(std::string_view s, size_t n) { return std::string(utf8::Truncate(s, n)); }

std::string stemOf(std::string_view p) {
  std::string name = path::Base(p);
  constexpr std::string_view kExt = ".jsonl";
  if (name.ends_with(kExt)) name.resize(name.size() - kExt.size());
  return name;
}

}  // namespace ploven::session
