// `ploven init`: configure this device against a relay and settle the key.
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "defaults.h"
#include "flags.h"
#include "internal/config/config.h"
#include "internal/crypto/crypto.h"
#include "internal/engine/engine.h"
#include "internal/platform/platform.h"
#include "internal/relay/relay.h"
#include "output.h"
#include "prompt.h"

namespace ploven {
namespace {

// The first text unless it is empty, else the second.
std::string first(std::string_view a, std::string_view b) { return std::string(a.empty() ? b : a); }

std::string trimTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The passphrase from the environment, else asked on the console; a new
// account asks twice so a typo cannot lock the user out of what they push.
Result<std::string> readPassphrase(bool new_account) {
  std::string env = platform::GetenvOr("PLOVEN_PASSPHRASE");
  if (!env.empty()) return env;
  Result<std::string> pass = promptHidden("Passphrase");
  if (!pass.ok()) return pass.error();
  if (new_account) {
    Result<std::string> again = promptHidden("Confirm passphrase");
    if (!again.ok()) return again.error();
    if (*again != *pass) return Error("passphrases do not match");
  }
  return pass;
}

}  // namespace

Status cmdInit(const std::vector<std::string>& args) {
  FlagSet fs = newFlags("init");
  const std::string& server = fs.String("server", "", "Relay server URL");
  const std::string& server_short = fs.String("s", "", "Relay server URL (short)");
  const std::string& token = fs.String("token", "", "Auth token");
  const std::string& token_short = fs.String("t", "", "Auth token (short)");
  const bool& no_cache_key =
      fs.Bool("no-cache-key", false, "Do not cache the derived key for unattended sync");
  (void)fs.Parse(args);  // a flag problem is reported and the command goes on

  // A broken config.json is no reason to refuse a fresh setup.
  std::optional<config::Config> existing;
  if (Result<std::optional<config::Config>> loaded = config::Load(); loaded.ok()) {
    existing = std::move(*loaded);
  }

  std::string server_url = first(server, server_short);
  if (server_url.empty()) {
    std::string def = existing && !existing->ServerURL.empty() ? existing->ServerURL
                                                               : std::string(kDefaultRelayURL);
    server_url = prompt("Relay server URL", def);
  }
  std::string tok = first(token, token_short);
  if (tok.empty()) {
    // No default shown: a stored token stays off the screen, and an empty
    // answer keeps it.
    tok = prompt("Auth token", "");
    if (tok.empty() && existing) tok = existing->Token;
  }

  config::Config cfg;
  cfg.ServerURL = trimTrailingSlashes(server_url);
  cfg.Token = tok;
  cfg.Device = existing && !existing->Device.empty() ? existing->Device : config::DefaultDevice();
  cfg.CacheKey = !no_cache_key;

  relay::Client client = relay::New(cfg.ServerURL, cfg.Token);
  if (Result<json::Value> health = client.Health(); !health.ok()) {
    return Error::Wrap("cannot reach server at " + cfg.ServerURL, health.error());
  }
  Result<relay::KdfAnswer> kdf = client.GetKDF();
  if (!kdf.ok()) return Error::Wrap("server error fetching key params", kdf.error());

  const bool new_account = kdf->Status == 404;
  std::string salt;
  if (new_account) {
    Result<std::string> fresh = crypto::NewSalt();
    if (!fresh.ok()) return fresh.error();
    salt = std::move(*fresh);
  } else {
    // Only the salt is taken; the cost figures are fixed in DeriveKey.
    Result<std::string> stored = crypto::B64d(kdf->Params.value_or(crypto::KdfParams{}).Salt);
    if (!stored.ok()) return Error::Wrap("bad salt from server", stored.error());
    salt = std::move(*stored);
    writeOut("Found existing account; reusing its key parameters.\n");
  }

  Result<std::string> pass = readPassphrase(new_account);
  if (!pass.ok()) return pass.error();
  const crypto::Key key = crypto::DeriveKey(*pass, salt);
  cfg.Salt = crypto::B64e(salt);

  // Saved before the relay gets the new parameters: should that upload
  // fail, this device still knows the salt its key came from.
  if (Status s = config::Save(cfg); !s.ok()) return s;
  if (new_account) {
    if (Status s = client.PutKDF(crypto::Params(salt)); !s.ok()) return s;
  }
  if (cfg.CacheKey) {
    if (Status s = config::CacheKey(key); !s.ok()) return s;
    writeOut("Key cached at " + config::KeyPath() + " (mode 0600).\n");
  } else {
    config::ClearCachedKey();
  }

  if (!new_account) {
    // One stored summary is enough to tell a wrong passphrase; a list that
    // cannot be fetched just skips the check.
    Result<std::vector<relay::SessionRow>> rows = client.ListSessions();
    if (rows.ok() && !rows->empty()) {
      if (!engine::DecryptMeta(rows->front(), key).ok()) {
        writeOut(
            "\n"
            "Warning: This passphrase does NOT match your existing sessions.\n"
            "  Re-run `ploven init` with the passphrase you used when you first pushed.\n"
            "  The server can't recover it — your data is end-to-end encrypted.\n");
        return Ok();
      }
      writeOut("Passphrase verified against your " + std::to_string(rows->size()) +
               " existing session(s).\n");
    }
  }

  writeOut("Configured. Device: " + cfg.Device + "\n");
  writeOut("Next: `ploven push` to upload your sessions, or `ploven sync` for auto-sync.\n");
  return Ok();
}

}  // namespace ploven
