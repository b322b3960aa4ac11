/*
 * Drives Resolve with tables of method and raw target: targets that should resolve are checked for
 * their Op and decoded argument, the rest for their status and Allow list, and NeedsToken is
 * checked across all nine Ops.
 */
#include "server/route.h"

#include <gtest/gtest.h>

namespace ploven::server {
namespace {

TEST(RouteTest, ResolvesEveryEndpointFromTheRawTarget) {
  struct Case {
    std::string method, target;
    Op op;
    std::string arg;
  };
  // HEAD takes the health route and a query string is dropped; %2F becomes "/" yet stays one id
  // because splitting comes before decoding, while "+" is kept as is; in
  // "/api/sessions/append/append" the first "append" is the id.
  const Case cases[] = {
      {"GET", "/api/health", Op::kHealth, ""},
      {"HEAD", "/api/health", Op::kHealth, ""},
      {"GET", "/api/health?x=1", Op::kHealth, ""},
      {"GET", "/api/kdf", Op::kGetKdf, ""},
      {"PUT", "/api/kdf", Op::kPutKdf, ""},
      {"GET", "/api/sessions", Op::kListSessions, ""},
      {"GET", "/api/sessions/abc-1_2.3~", Op::kGetSession, "abc-1_2.3~"},
      {"PUT", "/api/sessions/a%2Fb", Op::kReplaceSession, "a/b"},
      {"DELETE", "/api/sessions/a+b%20c", Op::kDeleteSession, "a+b c"},
      {"POST", "/api/sessions/%3F%23/append", Op::kAppendSession, "?#"},
      {"POST", "/api/sessions/append/append", Op::kAppendSession, "append"},
      {"GET", "/static/downloads/SHA256SUMS", Op::kDownload, "SHA256SUMS"},
      {"GET", "/static/downloads/%2e%2e", Op::kDownload, ".."},  // refused by the download check
  };
  for (const Case& c : cases) {
    auto r = Resolve(c.method, c.target);
    // ASSERT stops the case before std::get, which would throw on the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<Route>(r)) << c.method << " " << c.target;
    EXPECT_EQ(std::get<Route>(r).op, c.op) << c.target;
    EXPECT_EQ(std::get<Route>(r).arg, c.arg) << c.target;
  }
}

TEST(RouteTest, RefusesUnknownPathsMethodsAndBadIds) {
  struct Case {
    std::string method, target;
    int status;
    std::string allow;
  };
  // A trailing slash or an extra segment is an unknown path; 405 lists the methods the path takes,
  // in a fixed order; the first three 400 ids have an escape cut short or a non-hex digit, while
  // the last two carry hex digits and still give 400.
  const Case cases[] = {
      {"GET", "/", 404, ""},
      {"GET", "", 404, ""},
      {"GET", "api/health", 404, ""},
      {"GET", "/api", 404, ""},
      {"GET", "/api/", 404, ""},
      {"GET", "/api/health/", 404, ""},
      {"GET", "/api/sessions/", 404, ""},
      {"GET", "/api/sessions/a/b", 404, ""},
      {"GET", "/api/sessions/a/append/x", 404, ""},
      {"GET", "/static/downloads/a/b", 404, ""},
      {"POST", "/api/health", 405, "GET"},
      {"DELETE", "/api/kdf", 405, "GET, PUT"},
      {"PATCH", "/api/sessions/a", 405, "GET, PUT, DELETE"},
      {"GET", "/api/sessions/a/append", 405, "POST"},
      {"PUT", "/static/downloads/x", 405, "GET"},
      {"GET", "/api/sessions/%", 400, ""},
      {"GET", "/api/sessions/%4", 400, ""},
      {"GET", "/api/sessions/%g0", 400, ""},
      {"GET", "/api/sessions/%c3%28", 400, ""},
      {"GET", "/api/sessions/%00", 400, ""},
  };
  for (const Case& c : cases) {
    auto r = Resolve(c.method, c.target);
    ASSERT_TRUE(std::holds_alternative<NoRoute>(r)) << c.method << " " << c.target;
    EXPECT_EQ(std::get<NoRoute>(r).status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(std::get<NoRoute>(r).allow, c.allow) << c.method << " " << c.target;
  }
}

TEST(RouteTest, OnlyHealthAndDownloadsGoWithoutAToken) {
  // These seven Ops plus the two checked below cover every Op in the enum.
  for (Op op : {Op::kGetKdf, Op::kPutKdf, Op::kListSessions, Op::kGetSession, Op::kReplaceSession,
                Op::kAppendSession, Op::kDeleteSession}) {
    EXPECT_TRUE(NeedsToken(op));
  }
  EXPECT_FALSE(NeedsToken(Op::kHealth));
  EXPECT_FALSE(NeedsToken(Op::kDownload));
}

}  // namespace
}  // namespace ploven::server
