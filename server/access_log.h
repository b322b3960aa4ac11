// One line per request on standard error: time, method, path, status,
// body bytes sent and milliseconds. Never headers, so never a token; the
// path is logged without its query and with unusual bytes escaped, so a
// request cannot forge log lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ploven::server {

std::string AccessLine(std::string_view method, std::string_view target, int status, size_t bytes,
                       double millis);

}  // namespace ploven::server
