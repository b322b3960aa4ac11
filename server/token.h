// Bearer tokens: 32 random bytes, shown to the operator once as URL-safe
// base64. The store keeps only their SHA-256, so a copy of the data folder
// does not give access, and a lookup by hash needs no secret comparison.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace ploven::server {

// A fresh token (43 characters of base64url, no padding).
Result<std::string> GenerateToken();
// SHA-256 of the token's bytes, 32 raw bytes.
std::string HashToken(std::string_view token);

}  // namespace ploven::server
