// The relay's timestamps: UTC with microseconds in one fixed-width form,
// 2025-05-07T17:24:21.123456+00:00, so that byte order is time order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ploven::server {

// Microseconds since the Unix epoch, from the system clock.
int64_t NowMicros();
std::string FormatTimestamp(int64_t micros);
// The inverse of FormatTimestamp; -1 when `text` is not in that form.
int64_t ParseTimestamp(std::string_view text);

}  // namespace ploven::server
