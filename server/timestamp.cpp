/*
 * Converts between microseconds since the Unix epoch and the relay's fixed-width UTC text.
 * FormatTimestamp splits the count into whole seconds for gmtime_r plus a six-digit fraction;
 * ParseTimestamp checks the shape, rebuilds a tm for timegm and adds the fraction back.
 */
#include "server/timestamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ploven::server {

int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatTimestamp(int64_t micros) {
  time_t secs = static_cast<time_t>(micros / 1000000);
  int64_t frac = micros % 1000000;
  // Division truncates toward zero, so negative counts borrow a second: -1 gives secs 0 and frac
  // -1, which becomes secs -1 and frac 999999, formatted as 1969-12-31T23:59:59.999999.
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  tm t{};
  gmtime_r(&secs, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<long long>(frac));
  return buf;
}

int64_t ParseTimestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS.ffffff+00:00
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddddd+00:00";
  if (text.size() != kShape.size()) return -1;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // Each 'd' position must be a digit and every other byte must match, so only a +00:00 offset
    // and exactly six fractional digits pass.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return -1;
  }
  auto num = [&](size_t at, size_t n) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  tm t{};
  t.tm_year = static_cast<int>(num(0, 4)) - 1900;
  t.tm_mon = static_cast<int>(num(5, 2)) - 1;
  t.tm_mday = static_cast<int>(num(8, 2));
  t.tm_hour = static_cast<int>(num(11, 2));
  t.tm_min = static_cast<int>(num(14, 2));
  t.tm_sec = static_cast<int>(num(17, 2));
  return static_cast<int64_t>(timegm(&t)) * 1000000 + num(20, 6);
}

}  // namespace ploven::server
