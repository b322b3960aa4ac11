// The cached key file and the order in which a key is found unattended.
#include <sodium.h>

#include <algorithm>

#include "internal/config/config.h"
#include "internal/platform/platform.h"

namespace ploven::config {

Status CacheKey(const crypto::Key& key) {
  Status st = platform::MkdirAll(Dir(), 0700);
  if (!st.ok()) return st;
  // The key is stored as its raw bytes, with no encoding, and readable only by the owner.
  return platform::WriteFile(
      KeyPath(), std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), 0600);
}

std::optional<crypto::Key> LoadCachedKey() {
  Result<std::string> data = platform::ReadFile(KeyPath());
  if (!data.ok()) return std::nullopt;
  std::optional<crypto::Key> key;
  // Any other length, longer or shorter, gives nullopt rather than a partial key.
  if (data->size() == crypto::Key().size()) {
    key.emplace();
    std::copy(data->begin(), data->end(), key->begin());
  }
  // The read buffer is wiped whether or not it held a usable key.
  sodium_memzero(data->data(), data->size());
  return key;
}

// Errors from Remove, a missing file included, are discarded.
void ClearCachedKey() { (void)platform::Remove(KeyPath()); }

// A salt that fails to decode skips that step instead of ending the search, so the cached key can
// still be found.
std::optional<crypto::Key> ResolveKey(const Config& config, std::string_view passphrase) {
  if (!passphrase.empty()) {
    Result<std::string> salt = config.SaltBytes();
    if (salt.ok()) return crypto::DeriveKey(passphrase, *salt);
  }
  if (std::optional<crypto::Key> cached = LoadCachedKey()) return cached;
  const std::string env = platform::GetenvOr("PLOVEN_PASSPHRASE");
  if (!env.empty()) {
    Result<std::string> salt = config.SaltBytes();
    if (salt.ok()) return crypto::DeriveKey(env, *salt);
  }
  return std::nullopt;
}

}  // namespace ploven::config
