// The endpoints' effects over real HTTP against a running ploven-relay.
#include <gtest/gtest.h>

#include <regex>

#include "server/test_http.h"
#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

using test::AppendJson;
using test::Blob;
using test::Hash;
using test::Http;
using test::ReplaceJson;

// Each test gets a fresh relay and a client that sends the relay's own token.
class ApiTest : public ::testing::Test {
 protected:
  ploven::testing::RelayServer relay_;
  Http http_{relay_.url(), relay_.token()};
};

TEST_F(ApiTest, HealthNeedsNoToken) {
  Http anon(relay_.url(), "");
  test::Answer a = anon.Get("/api/health");
  EXPECT_EQ(a.status, 200);
  // The version text must equal the PLOVEN_RELAY_VERSION macro the test is built with.
  EXPECT_EQ(a.body,
            std::string("{\"status\":\"ok\",\"version\":\"") + PLOVEN_RELAY_VERSION + "\"}");
  EXPECT_EQ(a.Header("Content-Type"), "application/json");
}

TEST_F(ApiTest, KdfIsNotFoundUntilStoredAndNeverReplacedByOtherParameters) {
  EXPECT_EQ(http_.Get("/api/kdf").status, 404);
  const std::string params =
      R"({"salt":"c2FsdHNhbHRzYWx0c2FsdA==","opslimit":2,"memlimit":67108864,"alg":2,"keybytes":32})";
  // Until this PUT, the GET above answers 404; afterwards the stored parameters come back byte for
  // byte.
  EXPECT_EQ(http_.Put("/api/kdf", params).status, 200);
  test::Answer got = http_.Get("/api/kdf");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, params);

  // The same parameters again, spaced and ordered differently: accepted.
  const std::string same =
      R"({ "keybytes": 32, "alg": 2, "memlimit": 67108864, "opslimit": 2, "salt": "c2FsdHNhbHRzYWx0c2FsdA==" })";
  // The server rebuilds both bodies into the same canonical text, so re-sending the same values is
  // not a conflict.
  EXPECT_EQ(http_.Put("/api/kdf", same).status, 200);

  // Another salt would give the account's devices two keys.
  std::string other = params;
  // Replacing the first "c2Fs" with "ZZZZ" keeps valid base64 of the same length but changes the
  // salt. The result must be a 409, and the stored parameters must stay unchanged.
  other.replace(other.find("c2Fs"), 4, "ZZZZ");
  test::Answer refused = http_.Put("/api/kdf", other);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(
      refused.body,
      R"({"detail":"key parameters are already set and differ from these; they are never replaced"})");
  EXPECT_EQ(http_.Get("/api/kdf").body, params);
}

TEST_F(ApiTest, ReplaceThenTwoAppendsGivesAllChunksInOrder) {
  // Meta and content come back byte for byte, odd spacing and escapes kept.
  const std::string meta1 = R"({"n" : "n\u0041", "c":"c1"})";
  // The chunk plain sizes 2 and 3 add up to the declared size of 5, which a replace requires.
  ASSERT_EQ(
      http_
          .Put("/api/sessions/s1", ReplaceJson(meta1, Hash('1'), 5, "laptop",
                                               {{Blob("a", "chunk0"), 2}, {"\"as a string\"", 3}}))
          .status,
      200);
  // This append declares base_size 5 and size 9, so its single chunk must carry 9 − 5 = 4 plain
  // bytes.
  test::Answer a1 =
      http_.Post("/api/sessions/s1/append",
                 AppendJson(Blob("m", "2"), Hash('2'), 9, "desk", {{Blob("b", "chunk2"), 4}}, 5));
  EXPECT_EQ(a1.status, 200);
  EXPECT_EQ(a1.body, R"({"size":9})");
  // This append builds on size 9 with a 1-byte chunk to reach 10. Its empty device overwrites
  // "desk", as the check on "device" below confirms.
  test::Answer a2 =
      http_.Post("/api/sessions/s1/append",
                 AppendJson(Blob("m", "3"), Hash('3'), 10, "", {{Blob("c", "chunk3"), 1}}, 9));
  EXPECT_EQ(a2.status, 200);

  test::Answer got = http_.Get("/api/sessions/s1");
  ASSERT_EQ(got.status, 200);
  json::Value row = got.Json();
  EXPECT_EQ(row.GetString("session_id"), "s1");
  EXPECT_EQ(row.GetString("content_hash"), Hash('3'));
  EXPECT_EQ(row.Find("size")->as_number(), 10);
  EXPECT_EQ(row.GetString("device"), "");
  EXPECT_EQ(row.Find("chunk_count")->as_number(), 4);
  const json::Array& chunks = row.Find("chunks")->as_array();
  ASSERT_EQ(chunks.size(), 4u);
  std::vector<std::string> contents;
  double last_seq = -1;
  // Chunks must come back with strictly increasing seq, in the order they were written across the
  // replace and both appends.
  for (const json::Value& c : chunks) {
    EXPECT_GT(c.Find("seq")->as_number(), last_seq);
    last_seq = c.Find("seq")->as_number();
    const json::Value* content = c.Find("content");
    // The content is cut out of the raw answer by the parser's begin/end offsets, so what is
    // compared is the exact stored text, not a re-serialized value.
    contents.push_back(got.body.substr(content->begin(), content->end() - content->begin()));
  }
  EXPECT_EQ(contents, (std::vector<std::string>{Blob("a", "chunk0"), "\"as a string\"",
                                                Blob("b", "chunk2"), Blob("c", "chunk3")}));
  EXPECT_EQ(chunks[2].Find("plain_size")->as_number(), 4);

  // Replacing again stores exactly the new body's chunks.
  ASSERT_EQ(http_
                .Put("/api/sessions/s1",
                     ReplaceJson(meta1, Hash('4'), 3, "laptop", {{Blob("d", "only"), 3}}))
                .status,
            200);
  // A second replace discards the four earlier chunks and keeps only the new one.
  json::Value replaced = http_.Get("/api/sessions/s1").Json();
  EXPECT_EQ(replaced.Find("chunk_count")->as_number(), 1);
  ASSERT_EQ(replaced.Find("chunks")->as_array().size(), 1u);
  test::Answer list = http_.Get("/api/sessions");
  // The list row must embed meta1 raw, followed directly by a comma.
  EXPECT_NE(list.body.find("\"meta\":" + meta1 + ","), std::string::npos) << list.body;
}

TEST_F(ApiTest, AppendConflictAnswersCurrentSizeAndChangesNothing) {
  ASSERT_EQ(http_
                .Put("/api/sessions/s",
                     ReplaceJson(Blob("m", "1"), Hash('1'), 4, "pc", {{Blob("a", "x"), 4}}))
                .status,
            200);
  std::string before = http_.Get("/api/sessions/s").body;
  // The session holds size 4, but the append claims base_size 3, so it is refused. The body
  // fetched afterwards must match the earlier one exactly.
  test::Answer conflict =
      http_.Post("/api/sessions/s/append",
                 AppendJson(Blob("m", "2"), Hash('2'), 8, "pc", {{Blob("b", "y"), 5}}, 3));
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.body, R"({"detail":{"current_size":4}})");
  EXPECT_EQ(http_.Get("/api/sessions/s").body, before);

  // A session that does not exist has nothing to append to.
  test::Answer missing =
      http_.Post("/api/sessions/none/append",
                 AppendJson(Blob("m", "2"), Hash('2'), 1, "", {{Blob("b", "y"), 1}}, 0));
  EXPECT_EQ(missing.status, 409);
  EXPECT_EQ(missing.body, R"({"detail":{"current_size":0}})");
  EXPECT_EQ(http_.Get("/api/sessions/none").status, 404);
}

TEST_F(ApiTest, ListRowsCarryTheFieldsAndTimestampsButNoChunks) {
  ASSERT_EQ(http_
                .Put("/api/sessions/a",
                     ReplaceJson(Blob("m", "a"), Hash('a'), 1, "pc", {{Blob("x", "y"), 1}}))
                .status,
            200);
  json::Value first = http_.Get("/api/sessions").Json();
  ASSERT_EQ(first.Find("sessions")->as_array().size(), 1u);
  const json::Value& row = first.Find("sessions")->as_array()[0];
  std::vector<std::string> keys;
  for (const json::Member& m : row.as_object()) keys.push_back(m.key);
  // Both the set and the order of the row's keys are checked, and "chunks" must not appear.
  EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "meta", "content_hash", "size", "device",
                                            "created_at", "updated_at", "chunk_count"}));
  // Microsecond precision in UTC, with an explicit +00:00 offset.
  std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00)");
  std::string created(row.GetString("created_at")), updated(row.GetString("updated_at"));
  EXPECT_TRUE(std::regex_match(created, stamp)) << created;
  EXPECT_EQ(created, updated);

  // A later replace keeps created_at and moves updated_at forward; so does
  // an append.
  ASSERT_EQ(http_
                .Put("/api/sessions/a",
                     ReplaceJson(Blob("m", "b"), Hash('b'), 2, "pc", {{Blob("x", "y"), 2}}))
                .status,
            200);
  json::Value second = http_.Get("/api/sessions").Json().Find("sessions")->as_array()[0];
  EXPECT_EQ(second.GetString("created_at"), created);
  // Timestamps are compared as strings, which orders them correctly because the format has fixed
  // width.
  EXPECT_GT(second.GetString("updated_at"), updated);
  ASSERT_EQ(http_
                .Post("/api/sessions/a/append",
                      AppendJson(Blob("m", "c"), Hash('c'), 3, "pc", {{Blob("x", "z"), 1}}, 2))
                .status,
            200);
  json::Value third = http_.Get("/api/sessions").Json().Find("sessions")->as_array()[0];
  EXPECT_EQ(third.GetString("created_at"), created);
  EXPECT_GT(third.GetString("updated_at"), second.GetString("updated_at"));
  EXPECT_EQ(third.Find("chunk_count")->as_number(), 2);
}

TEST_F(ApiTest, DeleteRemovesTheSession) {
  ASSERT_EQ(http_
                .Put("/api/sessions/gone",
                     ReplaceJson(Blob("m", "a"), Hash('a'), 1, "", {{Blob("x", "y"), 1}}))
                .status,
            200);
  EXPECT_EQ(http_.Delete("/api/sessions/gone").status, 204);
  EXPECT_EQ(http_.Get("/api/sessions").body, R"({"sessions":[]})");
  EXPECT_EQ(http_.Get("/api/sessions/gone").status, 404);
  test::Answer again = http_.Delete("/api/sessions/gone");
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"detail":"session not found"})");
}

TEST_F(ApiTest, SessionIdIsOnePercentDecodedSegment) {
  const std::string body = ReplaceJson(Blob("m", "a"), Hash('a'), 1, "", {{Blob("x", "y"), 1}});
  // The encoded id decodes to a single segment containing '/', '?', '#', '%', a space and a
  // two-byte UTF-8 character.
  ASSERT_EQ(http_.Put("/api/sessions/a%2Fb%3F%23%25%20%C3%A9", body).status, 200);
  json::Value list = http_.Get("/api/sessions").Json();
  EXPECT_EQ(list.Find("sessions")->as_array()[0].GetString("session_id"), "a/b?#% \xC3\xA9");
  EXPECT_EQ(http_.Get("/api/sessions/a%2Fb%3F%23%25%20%C3%A9").status, 200);

  struct Case {
    std::string method, path;
    int status;
    std::string body;
  };
  // The cases cover an extra path segment and an empty id (both 404), a bad escape, invalid UTF-8
  // and an escaped NUL (all 400), an unknown path (404), and methods the route does not take
  // (405).
  const Case cases[] = {
      {"GET", "/api/sessions/a/b", 404, R"({"detail":"not found"})"},
      {"GET", "/api/sessions/", 404, R"({"detail":"not found"})"},
      {"GET", "/api/sessions/%zz", 400, R"({"detail":"malformed escape in session id"})"},
      {"GET", "/api/sessions/%ff", 400,
       R"({"detail":"session id must be UTF-8 text without NUL"})"},
      {"GET", "/api/sessions/a%00", 400,
       R"({"detail":"session id must be UTF-8 text without NUL"})"},
      {"GET", "/api/nothing", 404, R"({"detail":"not found"})"},
      {"POST", "/api/sessions/x", 405, R"({"detail":"method not allowed"})"},
      {"DELETE", "/api/sessions", 405, R"({"detail":"method not allowed"})"},
  };
  for (const Case& c : cases) {
    test::Answer a = c.method == "GET"    ? http_.Get(c.path)
                     : c.method == "POST" ? http_.Post(c.path, body)
                                          : http_.Delete(c.path);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(a.body, c.body) << c.method << " " << c.path;
  }
  // A 405 on the session route lists the methods that route accepts.
  EXPECT_EQ(http_.Post("/api/sessions/x", body).Header("Allow"), "GET, PUT, DELETE");
}

TEST_F(ApiTest, RequestsTheParserRefusesGetOneJsonAnswerAndEndTheConnection) {
  // The unknown method BREW is answered with one 400, and the connection is closed, so the
  // pipelined GET after it never gets an answer.
  std::string answer = test::RawExchange(
      relay_.port(),
      "BREW /api/health HTTP/1.1\r\nHost: x\r\n\r\nGET /api/health HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::RawStatus(answer), 400) << answer;
  // Searching from offset 1 skips the first status line; no second HTTP/1.1 line may follow it.
  EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\n\r\n{\"detail\":\"bad request\"}"), std::string::npos) << answer;

  std::string options = test::RawExchange(
      relay_.port(), "OPTIONS /api/kdf HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // OPTIONS is not served; the 405 lists only GET and PUT for /api/kdf.
  EXPECT_EQ(test::RawStatus(options), 405) << options;
  EXPECT_NE(options.find("Allow: GET, PUT\r\n"), std::string::npos) << options;
}

}  // namespace
}  // namespace ploven::server
