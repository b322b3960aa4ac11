/*
 * Builds one access-log line from a timestamp, the escaped method and path, the status, the byte
 * count and the duration. Escaping turns spaces, control bytes, non-ASCII bytes and double quotes
 * into %XX, so the only raw line feed is the final one.
 */
#include "server/access_log.h"

#include <cstdio>

#include "server/timestamp.h"

namespace ploven::server {
namespace {

void AppendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7f || c == '"') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

std::string AccessLine(std::string_view method, std::string_view target, int status, size_t bytes,
                       double millis) {
  std::string line = FormatTimestamp(NowMicros());
  line.push_back(' ');
  AppendEscaped(line, method.empty() ? "-" : method);
  line.push_back(' ');
  // find_first_of gives npos when neither ? nor # occurs, and substr then keeps the whole target.
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  AppendEscaped(line, path.empty() ? "-" : path);
  char tail[96];
  if (millis >= 0) {
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms\n", status, bytes, millis);
  } else {
    std::snprintf(tail, sizeof tail, " %d %zu -\n", status, bytes);
  }
  line += tail;
  return line;
}

}  // namespace ploven::server
