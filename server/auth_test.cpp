// Bearer tokens and the isolation of accounts, over real HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/test_http.h"
#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

using test::AppendJson;
using test::Blob;
using test::Hash;
using test::Http;
using test::ReplaceJson;

// Valid base64 salt plus all four numeric fields, in the order the server writes them back.
const std::string kParams =
    R"({"salt":"c2FsdHNhbHRzYWx0c2FsdA==","opslimit":2,"memlimit":67108864,"alg":2,"keybytes":32})";

// A minimal valid replace body: one chunk whose plain size of 1 matches the declared size of 1.
std::string Body() { return ReplaceJson(Blob("m", "a"), Hash('a'), 1, "", {{Blob("x", "y"), 1}}); }

// Reads a whole file as text; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each token-protected endpoint is tried with each bad credential, and every combination must be
// refused with 401 before any write takes effect.
TEST(AuthTest, EveryApiEndpointButHealthRefusesMissingOrWrongTokens) {
  ploven::testing::RelayServer relay;
  struct Endpoint {
    std::string method, path;
  };
  const Endpoint endpoints[] = {
      {"GET", "/api/kdf"},
      {"PUT", "/api/kdf"},
      {"GET", "/api/sessions"},
      {"GET", "/api/sessions/s"},
      {"PUT", "/api/sessions/s"},
      {"DELETE", "/api/sessions/s"},
      {"POST", "/api/sessions/s/append"},
  };
  struct Credential {
    std::string name, header, detail;
  };
  // "Bearer " trims to an empty token and "Basic" fails the scheme check, so both count as
  // missing. "Bearer x<token>" is well formed but matches no stored hash, so it is invalid.
  const Credential credentials[] = {
      {"none", "", "missing bearer token"},
      {"empty bearer", "Bearer ", "missing bearer token"},
      {"other scheme", "Basic " + relay.token(), "missing bearer token"},
      {"wrong token", "Bearer x" + relay.token(), "invalid token"},
  };
  for (const Credential& cred : credentials) {
    httplib::Client cli(relay.url());
    httplib::Headers headers;
    // The "none" case sends no Authorization header at all.
    if (!cred.header.empty()) headers.emplace("Authorization", cred.header);
    for (const Endpoint& e : endpoints) {
      httplib::Result r = e.method == "GET"      ? cli.Get(e.path, headers)
                          : e.method == "DELETE" ? cli.Delete(e.path, headers)
                          : e.method == "PUT"
                              ? cli.Put(e.path, headers, Body(), "application/json")
                              : cli.Post(e.path, headers, Body(), "application/json");
      ASSERT_TRUE(r) << cred.name << " " << e.method << " " << e.path;
      EXPECT_EQ(r->status, 401) << cred.name << " " << e.method << " " << e.path;
      EXPECT_EQ(r->body, "{\"detail\":\"" + cred.detail + "\"}") << cred.name << " " << e.path;
      EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer");
    }
  }
  // Nothing above was stored.
  Http http(relay.url(), relay.token());
  // All the refused PUTs and POSTs above left the store empty.
  EXPECT_EQ(http.Get("/api/sessions").body, R"({"sessions":[]})");
  EXPECT_EQ(http.Get("/api/kdf").status, 404);
  // The scheme name is case-insensitive.
  httplib::Client cli(relay.url());
  // The lower-case scheme is accepted.
  auto r = cli.Get("/api/sessions", {{"Authorization", "bearer " + relay.token()}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(AuthTest, RevokedTokenIsRefusedFromTheNextRequestOn) {
  ploven::testing::RelayServer relay;
  // A second token for the same account; the CLI listing below is expected to show it as id 2
  // under the name "test".
  std::string token = relay.CreateToken("test");  // a second token of the same account
  Http http(relay.url(), token);
  ASSERT_EQ(http.Get("/api/sessions").status, 200);

  ploven::testing::RunResult list = ploven::testing::Run(
      ploven::testing::RelayBin(), {"token", "list", "--data", relay.data_dir()});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_NE(list.out.find("test     2"), std::string::npos) << list.out;
  // The CLI revokes the token while the relay keeps running.
  ploven::testing::RunResult revoke = ploven::testing::Run(
      ploven::testing::RelayBin(), {"token", "revoke", "2", "--data", relay.data_dir()});
  ASSERT_EQ(revoke.exit_code, 0) << revoke.err;
  EXPECT_EQ(revoke.out, "Revoked token 2 of account test.\n");

  // The very next request with the revoked token is refused, while the account's other token keeps
  // working.
  test::Answer refused = http.Get("/api/sessions");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, R"({"detail":"invalid token"})");
  EXPECT_EQ(Http(relay.url(), relay.token()).Get("/api/sessions").status, 200);  // the other one
}

TEST(AuthTest, AccountsSeeNothingOfEachOther) {
  ploven::testing::RelayServer relay;
  Http a(relay.url(), relay.token());
  Http b(relay.url(), relay.CreateToken("other"));
  ASSERT_EQ(a.Put("/api/kdf", kParams).status, 200);
  ASSERT_EQ(a.Put("/api/sessions/shared-id", Body()).status, 200);

  // Account b sees no parameters, no sessions, and cannot delete account a's session.
  EXPECT_EQ(b.Get("/api/kdf").status, 404);
  EXPECT_EQ(b.Get("/api/sessions").body, R"({"sessions":[]})");
  EXPECT_EQ(b.Get("/api/sessions/shared-id").status, 404);
  EXPECT_EQ(b.Delete("/api/sessions/shared-id").status, 404);
  test::Answer append =
      b.Post("/api/sessions/shared-id/append",
             AppendJson(Blob("m", "b"), Hash('b'), 2, "", {{Blob("x", "z"), 1}}, 1));
  // The session id exists only in account a, so for account b the append finds nothing and reports
  // current_size 0.
  EXPECT_EQ(append.status, 409);
  EXPECT_EQ(append.body, R"({"detail":{"current_size":0}})");

  // The same id in the other account is a session of its own.
  ASSERT_EQ(b.Put("/api/sessions/shared-id",
                  ReplaceJson(Blob("m", "b"), Hash('b'), 2, "", {{Blob("x", "z"), 2}}))
                .status,
            200);
  std::string other_salt = kParams;
  other_salt.replace(other_salt.find("c2Fs"), 4, "ZZZZ");
  // Account b has no parameters yet, so a different salt is stored for it rather than refused.
  EXPECT_EQ(b.Put("/api/kdf", other_salt).status, 200);
  EXPECT_EQ(a.Get("/api/sessions/shared-id").Json().GetString("content_hash"), Hash('a'));
  EXPECT_EQ(a.Get("/api/kdf").body, kParams);
  // Deleting b's session of the same id leaves a's session in place.
  EXPECT_EQ(b.Delete("/api/sessions/shared-id").status, 204);
  EXPECT_EQ(a.Get("/api/sessions/shared-id").status, 200);
}

TEST(AuthTest, TokensNeverReachTheLogOrTheDatabase) {
  ploven::testing::RelayServer relay;
  Http http(relay.url(), relay.token());
  ASSERT_EQ(http.Get("/api/sessions").status, 200);
  // A refused wrong token must not reach the log either.
  ASSERT_EQ(Http(relay.url(), "wrong-" + relay.token()).Get("/api/kdf").status, 401);
  // The relay is stopped first and must exit with 0 before its log and database are read.
  ASSERT_EQ(relay.Stop(), 0);
  std::string log = ReadAll(relay.log_path());
  // The log line records method, path and status, which confirms the request was logged at all.
  EXPECT_NE(log.find(" GET /api/sessions 200 "), std::string::npos) << log;
  EXPECT_EQ(log.find(relay.token()), std::string::npos);
  EXPECT_EQ(ReadAll(relay.data_dir() + "/relay.db").find(relay.token()), std::string::npos);
}

}  // namespace
}  // namespace ploven::server
