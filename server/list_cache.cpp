/*
 * One mutex guards a per-account map of cached answers and write versions. Put keeps an answer
 * only while the version it was built under is still current.
 */
#include "server/list_cache.h"

namespace ploven::server {

std::shared_ptr<const std::string> ListCache::Get(int64_t account, uint64_t* version) {
  std::lock_guard lock(mu_);
  // operator[] creates an entry at version 0 with no body for an account not seen yet.
  Entry& e = entries_[account];
  *version = e.version;
  return e.body;
}

void ListCache::Put(int64_t account, uint64_t version, std::shared_ptr<const std::string> body) {
  std::lock_guard lock(mu_);
  Entry& e = entries_[account];
  if (e.version == version) e.body = std::move(body);
}

void ListCache::Invalidate(int64_t account) {
  std::lock_guard lock(mu_);
  Entry& e = entries_[account];
  ++e.version;
  e.body.reset();
}

}  // namespace ploven::server
