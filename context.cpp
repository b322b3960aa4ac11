/*
 * Builds the state each relay command needs: it loads the config, finds the key (falling back to a
 * hidden console prompt) and makes the relay client. It also turns a typed session id or prefix
 * into one full id, using the full session list from the relay.
 */
#include "context.h"

#include <optional>
#include <vector>

#include "internal/base/quote.h"
#include "prompt.h"

namespace ploven {

Result<Ctx> loadCtx(std::string_view passphrase) {
  Result<std::optional<config::Config>> loaded = config::Load();
  if (!loaded.ok()) return loaded.error();
  // Load reports a missing config as an empty optional rather than an error, and only here does
  // that become a failure.
  if (!loaded->has_value()) return Error("not configured — run `ploven init` first");
  config::Config cfg = std::move(**loaded);

  std::optional<crypto::Key> key = config::ResolveKey(cfg, passphrase);
  if (!key) {
    // Not checked against anything here: a wrong passphrase shows later as
    // sealed data that does not open. Nor is the key cached; only init does.
    Result<std::string> answer = promptHidden("Passphrase");
    if (!answer.ok()) return answer.error();
    Result<std::string> salt = cfg.SaltBytes();
    if (!salt.ok()) return Error::Wrap("bad salt in config", salt.error());
    key = crypto::DeriveKey(*answer, *salt);
  }

  relay::Client client = relay::New(cfg.ServerURL, cfg.Token);
  return Ctx{std::move(cfg), std::move(client), *key};
}

Result<std::string> resolveID(relay::Client& client, std::string_view typed) {
  Result<std::vector<relay::SessionRow>> rows = client.ListSessions();
  if (!rows.ok()) return rows.error();
  std::vector<std::string> matches;
  for (const relay::SessionRow& row : *rows) {
    // An exact id returns at once, even if earlier rows already matched as prefixes, so "abc"
    // resolves to abc although abcdef also starts with it.
    if (row.SessionID == typed) return std::string(typed);
    if (row.SessionID.starts_with(typed)) matches.push_back(row.SessionID);
  }
  // An empty typed string is a prefix of every id, so it succeeds only when exactly one session is
  // stored.
  if (matches.empty()) return Error("no session matching " + Quote(typed));
  if (matches.size() > 1) {
    return Error("ambiguous id " + Quote(typed) + " — matches " + std::to_string(matches.size()) +
                 " sessions");
  }
  return matches.front();
}

}  // namespace ploven
