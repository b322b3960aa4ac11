// What every command that works with the relay and the key starts from, and
// the lookup of a stored session by id or id prefix.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/config/config.h"
#include "internal/crypto/crypto.h"
#include "internal/relay/relay.h"

namespace ploven {

// Owned by the command for its whole run; the key lives only in memory.
struct Ctx {
  config::Config cfg;
  relay::Client client;
  crypto::Key key;
};

// Loads config.json, finds the key (the passphrase argument, the cached key
// file, PLOVEN_PASSPHRASE, else the passphrase asked on the console) and
// makes the relay client. Fails with "not configured — run `ploven init`
// first" when there is no configuration.
Result<Ctx> loadCtx(std::string_view passphrase);

// The full id of the one stored session whose id is `typed` or begins with
// it. An exact match wins over longer ids sharing the prefix.
Result<std::string> resolveID(relay::Client& client, std::string_view typed);

}  // namespace ploven
