// The client against a loopback server that records raw requests and gives
// answers a real relay never sends. Everything a real relay can answer is
// tested against one in e2e/relay_client_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/relay/relay.h"
#include "internal/relay/scripted_server.h"

namespace ploven::relay {
namespace {

using ::testing::HasSubstr;
using testing::HttpAnswer;
using ::testing::Not;
using testing::ScriptedServer;
using ::testing::StartsWith;

// The header block of a raw request: request line and header lines.
std::vector<std::string> headLines(const std::string& raw) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (true) {
    size_t eol = raw.find("\r\n", pos);
    if (eol == std::string::npos || eol == pos) break;
    lines.push_back(raw.substr(pos, eol - pos));
    pos = eol + 2;
  }
  return lines;
}

std::string bodyOf(const std::string& raw) {
  size_t p = raw.find("\r\n\r\n");
  return p == std::string::npos ? "" : raw.substr(p + 4);
}

ReplaceBody smallBody() {
  ReplaceBody b;
  b.Meta = crypto::Blob{"n", "c"};
  b.ContentHash = "h";
  b.Size = 3;
  b.Chunks = {ChunkIn{crypto::Blob{"n1", "c1"}, 3}};
  return b;
}

TEST(ClientWire, BaseWithTrailingSlashesGivesOneSlashBeforeApi) {
  for (const char* suffix : {"", "/", "//", "///"}) {
    ScriptedServer server({HttpAnswer(200, "OK", R"({"version":"1"})")});
    Client c = New(server.url() + suffix, "tok");
    ASSERT_TRUE(c.Health().ok()) << suffix;
    EXPECT_EQ(c.base(), server.url());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(headLines(server.requests()[0])[0], "GET /api/health HTTP/1.1") << suffix;
  }
}

TEST(ClientWire, RequestWithoutBodyHasOnlyHostAndAuthorization) {
  ScriptedServer server({HttpAnswer(200, "OK", R"({"sessions":[]})")});
  Client c = New(server.url(), "s3cret");
  ASSERT_TRUE(c.ListSessions().ok());
  std::vector<std::string> lines = headLines(server.requests()[0]);
  std::string host = server.url().substr(std::string("http://").size());
  EXPECT_THAT(lines, ::testing::ElementsAre("GET /api/sessions HTTP/1.1", "Host: " + host,
                                            "Authorization: Bearer s3cret"));
  EXPECT_EQ(bodyOf(server.requests()[0]), "");
}

TEST(ClientWire, RequestWithBodyHasJsonTypeAndFixedLength) {
  ScriptedServer server({HttpAnswer(200, "OK", "{}")});
  Client c = New(server.url(), "tok");
  ASSERT_TRUE(c.ReplaceSession("a b", smallBody()).ok());
  const std::string raw = server.requests()[0];
  const std::string want_body = R"({"meta":{"n":"n","c":"c"},"content_hash":"h","size":3,)"
                                R"("chunks":[{"content":{"n":"n1","c":"c1"},"plain_size":3}]})";
  std::vector<std::string> lines = headLines(raw);
  std::string host = server.url().substr(std::string("http://").size());
  EXPECT_THAT(lines, ::testing::UnorderedElementsAre(
                         "PUT /api/sessions/a%20b HTTP/1.1", "Host: " + host,
                         "Authorization: Bearer tok", "Content-Type: application/json",
                         "Content-Length: " + std::to_string(want_body.size())));
  EXPECT_EQ(bodyOf(raw), want_body);
}

TEST(ClientWire, LargeBodyIsSentWithoutExpectOrChunking) {
  ScriptedServer server({HttpAnswer(200, "OK", R"({"size":1})")});
  Client c = New(server.url(), "tok");
  AppendBody b;
  static_cast<ReplaceBody&>(b) = smallBody();
  b.Chunks[0].Content.C = std::string(3 << 20, 'A');
  b.BaseSize = 1;
  Result<AppendAnswer> got = c.AppendSession("x", b);
  ASSERT_TRUE(got.ok()) << got.error().message();
  const std::string raw = server.requests()[0];
  EXPECT_THAT(raw, Not(HasSubstr("Expect:")));
  EXPECT_THAT(raw, Not(HasSubstr("Transfer-Encoding")));
  EXPECT_THAT(headLines(raw)[0], "POST /api/sessions/x/append HTTP/1.1");
  EXPECT_GT(bodyOf(raw).size(), size_t{3} << 20);
}

TEST(ClientWire, EmptyTokenKeepsTheBlankAfterBearer) {
  ScriptedServer server({HttpAnswer(200, "OK", "{}")});
  Client c = New(server.url(), "");
  ASSERT_TRUE(c.Health().ok());
  EXPECT_THAT(server.requests()[0], HasSubstr("\r\nAuthorization: Bearer \r\n"));
}

TEST(ClientWire, IdIsOneEscapedPathSegment) {
  ScriptedServer server({HttpAnswer(404, "Not Found", "no"), HttpAnswer(204, "No Content", "")});
  Client c = New(server.url(), "tok");
  EXPECT_FALSE(c.GetSession("a/b?c#d%e").ok());
  EXPECT_TRUE(c.DeleteSession("..").ok());
  EXPECT_EQ(headLines(server.requests()[0])[0], "GET /api/sessions/a%2Fb%3Fc%23d%25e HTTP/1.1");
  // libcurl would squash a literal "/../" segment; an id of dots must not be.
  EXPECT_EQ(headLines(server.requests()[1])[0], "DELETE /api/sessions/.. HTTP/1.1");
}

TEST(ClientAnswers, KdfNotFoundIsNoRecordAndKdfFailureIsTheStatusError) {
  ScriptedServer server({HttpAnswer(404, "Not Found", R"({"detail":"none"})"),
                         HttpAnswer(500, "Internal Server Error", "\n  database locked \n")});
  Client c = New(server.url(), "tok");
  Result<KdfAnswer> none = c.GetKDF();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->Params.has_value());
  EXPECT_EQ(none->Status, 404);
  Result<KdfAnswer> failed = c.GetKDF();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "500 Internal Server Error: database locked");
}

TEST(ClientAnswers, AppendOutcomes) {
  struct Case {
    std::string answer;
    bool ok;
    bool accepted;
    int64_t size;
    std::string err;
  };
  const Case cases[] = {
      {HttpAnswer(409, "Conflict", R"({"detail":{"current_size":1234}})"), true, false, 1234, ""},
      {HttpAnswer(409, "Conflict", "size mismatch"), true, false, 0, ""},
      {HttpAnswer(200, "OK", ""), true, true, 0, ""},
      {HttpAnswer(201, "Created", R"({"size":55})"), true, true, 55, ""},
      {HttpAnswer(404, "Not Found", " gone "), false, false, 0, "404 Not Found: gone"},
      {HttpAnswer(418, "I'm a teapot", ""), false, false, 0, "418 I'm a teapot: "},
  };
  for (const Case& k : cases) {
    ScriptedServer server({k.answer});
    Client c = New(server.url(), "tok");
    AppendBody b;
    static_cast<ReplaceBody&>(b) = smallBody();
    Result<AppendAnswer> got = c.AppendSession("s", b);
    ASSERT_EQ(got.ok(), k.ok) << k.answer;
    if (got.ok()) {
      EXPECT_EQ(got->Accepted, k.accepted) << k.answer;
      EXPECT_EQ(got->Size, k.size) << k.answer;
    } else {
      EXPECT_EQ(got.error().message(), k.err);
    }
  }
}

TEST(ClientAnswers, StatusTextIsTakenFromTheStatusLineAsSent) {
  ScriptedServer server(
      {"HTTP/1.1 502 Upstream Went Away\r\nContent-Length: 3\r\n"
       "Connection: close\r\n\r\nbad",
       "HTTP/1.1 500\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
  Client c = New(server.url(), "tok");
  EXPECT_EQ(c.DeleteSession("s").error().message(), "502 Upstream Went Away: bad");
  EXPECT_EQ(c.DeleteSession("s").error().message(), "500: ");
}

TEST(ClientAnswers, SuccessWithoutUsableBody) {
  ScriptedServer server({HttpAnswer(204, "No Content", ""), HttpAnswer(200, "OK", "<h1>ok</h1>"),
                         HttpAnswer(200, "OK", "")});
  Client c = New(server.url(), "tok");
  EXPECT_TRUE(c.DeleteSession("s").ok());
  Result<json::Value> health = c.Health();
  ASSERT_FALSE(health.ok());
  EXPECT_EQ(health.error().message(),
            "invalid character '<' looking for beginning of value at offset 0");
  Result<SessionRow> row = c.GetSession("s");
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error().message(), "EOF");
}

TEST(ClientTransport, TimeOutIsAnErrorNamingTheRequest) {
  ScriptedServer server({std::nullopt});
  Client c(server.url(), "s3cret", std::chrono::milliseconds(300));
  Result<json::Value> got = c.Health();
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().message(), StartsWith("Get \"" + server.url() + "/api/health\": "));
  EXPECT_THAT(got.error().message(), HasSubstr("timed out"));
}

TEST(ClientTransport, RefusedConnectionNamesHostButNeverTheToken) {
  std::string url;
  {
    ScriptedServer closed({});
    url = closed.url();
  }
  Client c = New(url, "s3cret");
  Status st = c.PutKDF(crypto::KdfParams{});
  ASSERT_FALSE(st.ok());
  EXPECT_THAT(st.error().message(), StartsWith("Put \"" + url + "/api/kdf\": "));
  EXPECT_THAT(st.error().message(), Not(HasSubstr("s3cret")));
}

TEST(ClientTransport, UrlPasswordIsMaskedAndOtherSchemesRefused) {
  Client c = New("http://user:pw@127.0.0.1:1/", "tok");
  EXPECT_THAT(c.Health().error().message(),
              StartsWith("Get \"http://user:xxxxx@127.0.0.1:1/api/health\": "));
  Client f = New("file:///etc", "tok");
  Result<json::Value> got = f.Health();
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().message(), StartsWith("Get \"file:///etc/api/health\": "));
}

TEST(ClientTransport, TokenWithLineBreakIsRefusedBeforeSending) {
  ScriptedServer server({HttpAnswer(200, "OK", "{}")});
  Client c = New(server.url(), "tok\r\nX-Evil: 1");
  Result<json::Value> got = c.Health();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "Get \"" + server.url() +
                                       "/api/health\": invalid header field value for "
                                       "Authorization");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace ploven::relay
