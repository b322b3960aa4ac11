/*
 * The line format is checked by pattern, since the timestamp varies. The test then shows that a
 * newline in the target cannot start a second line, and that an empty method, an empty path and a
 * negative duration print as dashes.
 */
#include "server/access_log.h"

#include <gtest/gtest.h>

#include <regex>

namespace ploven::server {
namespace {

TEST(AccessLogTest, OneLineWithoutQueryAndWithControlBytesEscaped) {
  std::string line = AccessLine("GET", "/api/sessions/a%2Fb?token=secret", 200, 1234, 0.456);
  EXPECT_TRUE(std::regex_match(
      line,
      std::regex(
          R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00 GET /api/sessions/a%2Fb 200 1234 0\.5ms\n)")))
      << line;
  std::string forged = AccessLine("GET", "/x\n2025 GET /admin 200", 404, 0, 1);
  EXPECT_EQ(forged.find('\n'), forged.size() - 1) << forged;
  EXPECT_NE(forged.find("/x%0A2025%20GET%20/admin%20200 404 0 1.0ms"), std::string::npos) << forged;
  EXPECT_NE(AccessLine("", "", 400, 0, -1).find(" - - 400 0 -\n"), std::string::npos);
}

}  // namespace
}  // namespace ploven::server
