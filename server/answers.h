// JSON answer bodies. Stored meta and chunk content go out as the raw text
// they arrived as, byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace ploven::server {

// {"sessions":[rows without chunks]}
std::string ListAnswer(const std::vector<SessionRow>& rows);
// One row with its "chunks".
std::string SessionAnswer(const SessionRow& row);
// {"detail":"..."}
std::string DetailAnswer(std::string_view detail);
// {"size":N}
std::string AppendAcceptedAnswer(int64_t size);
// {"detail":{"current_size":N}}
std::string ConflictAnswer(int64_t current_size);
// {"status":"ok","version":"..."}
std::string HealthAnswer(std::string_view version);

}  // namespace ploven::server
