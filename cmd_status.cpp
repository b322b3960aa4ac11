// `ploven status`: how this device is configured and whether the relay
// answers. Needs no key and asks nothing, so it is safe to run anywhere.
#include <string>
#include <vector>

#include "commands.h"
#include "internal/config/config.h"
#include "internal/json/json.h"
#include "internal/relay/relay.h"
#include "output.h"

namespace ploven {
namespace {

std::string yesno(bool b) { return b ? "yes" : "no"; }

}  // namespace

// Takes no flags; any arguments are ignored.
Status cmdStatus(const std::vector<std::string>&) {
  Result<std::optional<config::Config>> loaded = config::Load();
  if (!loaded.ok()) return loaded.error();
  if (!loaded->has_value()) return Error("not configured — run `ploven init`");
  const config::Config& cfg = **loaded;

  // Only a usable key file counts; the config's CacheKey flag may be stale.
  const bool cached = config::LoadCachedKey().has_value();
  writeOut("Server:  " + cfg.ServerURL + "\n");
  writeOut("Device:  " + cfg.Device + "\n");
  writeOut("Key cached: " + yesno(cached) + "\n");

  relay::Client client = relay::New(cfg.ServerURL, cfg.Token);
  Result<json::Value> health = client.Health();
  if (!health.ok()) return Error::Wrap("server unreachable", health.error());
  Result<std::vector<relay::SessionRow>> rows = client.ListSessions();
  if (!rows.ok()) return Error::Wrap("server unreachable", rows.error());

  writeOut("server ok (v" + json::FormatDefault(health->Find("version")) + "), " +
           std::to_string(rows->size()) + " session(s) stored\n");
  return Ok();
}

}  // namespace ploven
