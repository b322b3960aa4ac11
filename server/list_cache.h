// Encoded list answers per account. Every device running `sync` asks for
// its account's list every few seconds, so the answer is built once and
// served as is until a write to that account changes it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ploven::server {

class ListCache {
 public:
  // The cached answer, or null. `version` receives the account's write
  // version, to hand to Put() with an answer built after this call.
  std::shared_ptr<const std::string> Get(int64_t account, uint64_t* version);
  // Keeps `body` unless a write was committed since Get() gave `version`:
  // an answer read before that write must not outlive it.
  void Put(int64_t account, uint64_t version, std::shared_ptr<const std::string> body);
  // Called after every committed write to the account's sessions.
  void Invalidate(int64_t account);

 private:
  struct Entry {
    uint64_t version = 0;
    std::shared_ptr<const std::string> body;
  };
  std::mutex mu_;
  std::unordered_map<int64_t, Entry> entries_;
};

}  // namespace ploven::server
