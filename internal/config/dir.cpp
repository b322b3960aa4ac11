// Where the configuration directory and its files are.
#include "internal/config/config.h"
#include "internal/platform/path.h"
#include "internal/platform/platform.h"

namespace ploven::config {

std::string expand(std::string_view p) {
  // Only the exact two-byte prefix "~/" is expanded; "~", "~user" and "~\x" come back as given.
  if (p.size() < 2 || p.substr(0, 2) != "~/") return std::string(p);
  const std::string home = platform::HomeDir();
  return path::Join({home, p.substr(2)});
}

std::string Dir() {
  const std::string env = platform::GetenvOr("PLOVEN_CONFIG_DIR");
  // An empty variable counts as unset, and a set value is returned uncleaned unless it starts with
  // "~/".
  if (!env.empty()) return expand(env);
  const std::string home = platform::HomeDir();
  return path::Join({home, ".ploven"});
}

// Join cleans its result, so Path is cleaned even when Dir is not.
std::string Path() { return path::Join({Dir(), "config.json"}); }

std::string KeyPath() { return path::Join({Dir(), "key"}); }

std::string StatePath() { return path::Join({Dir(), "state.json"}); }

std::string DefaultDevice() {
  Result<std::string> host = platform::Hostname();
  if (!host.ok() || host->empty()) return "device";
  return *host;
}

}  // namespace ploven::config
