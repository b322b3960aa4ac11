// What ploven keeps on the local disk about itself, all in one directory:
//   config.json  the Config record (relay, token, salt, device, cache flag)
//   key          the 32 raw bytes of the derived key, when cached
//   state.json   the push state: per session id, what was last uploaded
// The directory is created 0700 and the files written 0600. Paths are
// computed afresh on every call so a changed environment is seen at once.
// Nothing here prints or talks to the relay.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/crypto/crypto.h"

namespace ploven::config {

struct Config {
  std::string ServerURL;  // "server_url", without trailing "/"
  std::string Token;      // "token", the relay's bearer token
  std::string Salt;       // "salt", base64 of the key-derivation salt
  std::string Device;     // "device", this device's name in listings
  bool CacheKey = false;  // "cache_key": the key file is kept

  // Salt decoded; the base64 decoder's error when it is not valid.
  Result<std::string> SaltBytes() const;
};

// What the last successful upload (or skip) of one session covered.
struct StateEntry {
  int64_t Offset = 0;  // "offset": byte length of the local transcript
  std::string Hash;    // "hash": content hash of exactly those bytes
};

// Push state by session id, in ascending byte order of ids.
using State = std::map<std::string, StateEntry>;

// PLOVEN_CONFIG_DIR when set and not empty (a leading "~/" expanded),
// otherwise ".ploven" in the home directory (or in the current directory when
// there is no home).
std::string Dir();
std::string Path();       // Dir()/config.json
std::string KeyPath();    // Dir()/key
std::string StatePath();  // Dir()/state.json

// The host name, or "device" when it cannot be read or is empty.
std::string DefaultDevice();

// The saved configuration; nullopt without error when config.json does not
// exist (the device is not configured). A file that cannot be read or
// decoded gives the reading or decoding error.
Result<std::optional<Config>> Load();
// Writes config.json: seven lines, two-space indent, <>& escaped, no final
// newline.
Status Save(const Config& config);

// Writes the key file.
Status CacheKey(const crypto::Key& key);
// The cached key; nullopt when the file is missing, unreadable or not
// exactly 32 bytes long.
std::optional<crypto::Key> LoadCachedKey();
// Removes the key file, ignoring every failure.
void ClearCachedKey();

// Finds the key without asking anyone, first success winning: the
// passphrase (when not empty) with the config's salt, the cached key, then
// PLOVEN_PASSPHRASE (when set and not empty) with the salt. A salt that is
// not valid base64 only makes the steps that need it pass. Nothing is
// cached here.
std::optional<crypto::Key> ResolveKey(const Config& config, std::string_view passphrase);

// The push state; never fails: a missing, unreadable or broken file gives an
// empty or partial table.
State LoadState();
// Writes state.json compactly, members sorted by id, no final newline.
Status SaveState(const State& state);

// Expands a leading "~/" to the home directory (joined and cleaned); any
// other path, a lone "~" included, is returned unchanged.
std::string expand(std::string_view path);

}  // namespace ploven::config
