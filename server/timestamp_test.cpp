/*
 * Checks the timestamp text form: exact output for known counts, including one before the epoch;
 * round trips through parsing; string order following time order; and -1 for any other spelling.
 */
#include "server/timestamp.h"

#include <gtest/gtest.h>

namespace ploven::server {
namespace {

TEST(TimestampTest, FixedWidthUtcWithMicroseconds) {
  EXPECT_EQ(FormatTimestamp(0), "1970-01-01T00:00:00.000000+00:00");
  EXPECT_EQ(FormatTimestamp(1746638661123456), "2025-05-07T17:24:21.123456+00:00");
  EXPECT_EQ(FormatTimestamp(-1), "1969-12-31T23:59:59.999999+00:00");
  EXPECT_EQ(ParseTimestamp("2025-05-07T17:24:21.123456+00:00"), 1746638661123456);
  for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{951782400000001}, NowMicros()}) {
    EXPECT_EQ(ParseTimestamp(FormatTimestamp(t)), t);
  }
}

TEST(TimestampTest, ByteOrderIsTimeOrder) {
  // 999999 and 1000000 cross a second boundary, where the seconds field rises as the fraction
  // falls; fixed width keeps plain string comparison in time order there.
  int64_t times[] = {0, 999999, 1000000, 1746638661123456, 1746638661123457, 4102444800000000};
  for (size_t i = 1; i < std::size(times); ++i) {
    EXPECT_LT(FormatTimestamp(times[i - 1]), FormatTimestamp(times[i]));
  }
}

TEST(TimestampTest, ParseRefusesOtherForms) {
  for (const char* s : {"", "2025-05-07T17:24:21Z", "2025-05-07T17:24:21.123456Z",
                        "2025-05-07 17:24:21.123456+00:00", "2025-05-07T17:24:21.12345+00:00",
                        "2025-05-07T17:24:21.123456+01:00"}) {
    EXPECT_EQ(ParseTimestamp(s), -1) << s;
  }
}

}  // namespace
}  // namespace ploven::server
