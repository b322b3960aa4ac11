// Malformed, inconsistent and oversized bodies are refused before anything
// changes, over real HTTP.
#include <gtest/gtest.h>

#include "server/test_http.h"
#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

using test::AppendJson;
using test::Blob;
using test::Hash;
using test::Http;
using test::ReplaceJson;

// One refused request: a label printed on failure, the body sent, and the detail text expected
// inside the JSON error body.
struct Case {
  std::string name;
  std::string body;
  std::string detail;
};

// kMeta is a valid sealed blob and kChunk a valid chunk whose plain size 4 matches the size 4 most
// cases claim, so only the named defect is wrong in each body.
const std::string kMeta = Blob("m", "1");
const std::string kChunk = "{\"content\":" + Blob("a", "b") + ",\"plain_size\":4}";

// Adds valid meta and content hash in front of the given member text; fields must be non-empty,
// since the comma before them is always written.
std::string With(const std::string& fields) {
  return "{\"meta\":" + kMeta + ",\"content_hash\":\"" + Hash('f') + "\"," + fields + "}";
}

class ValidationTest : public ::testing::Test {
 protected:
  // Stores session s with one 4-byte chunk so every case has a state to compare against, and keeps
  // its GET body so any change to the stored fields shows up.
  void SetUp() override {
    ASSERT_EQ(
        http_.Put("/api/sessions/s", ReplaceJson(kMeta, Hash('1'), 4, "pc", {{Blob("a", "b"), 4}}))
            .status,
        200);
    before_ = http_.Get("/api/sessions/s").body;
  }
  // A refused request must answer 400 with exactly the expected detail, leave session s byte for
  // byte as it was, and leave the listing at one session, so no other session was created either.
  void ExpectRefused(const std::string& method, const std::string& path, const Case& c) {
    test::Answer a = method == "PUT" ? http_.Put(path, c.body) : http_.Post(path, c.body);
    EXPECT_EQ(a.status, 400) << c.name;
    EXPECT_EQ(a.body, "{\"detail\":\"" + c.detail + "\"}") << c.name;
    EXPECT_EQ(http_.Get("/api/sessions/s").body, before_) << c.name;
    EXPECT_EQ(http_.Get("/api/sessions").Json().Find("sessions")->as_array().size(), 1u) << c.name;
  }

  ploven::testing::RelayServer relay_;
  // Declared after relay_, so the relay is started before the client reads its url and token.
  Http http_{relay_.url(), relay_.token()};
  std::string before_;
};

TEST_F(ValidationTest, MalformedReplaceBodiesChangeNothing) {
  // Details are compared against the raw response bytes, so quotes in the relay's messages appear
  // JSON-escaped: the message missing "meta" is expected as missing \"meta\". The first five cases
  // fail in the JSON parser and carry its messages; a bad escape even in a member the relay does
  // not use refuses the whole body.
  const Case cases[] = {
      {"not JSON", "{",
       "invalid JSON: JSON document ended early in the middle of an object or array"},
      {"trailing text", With("\"size\":4,\"chunks\":[" + kChunk + "]") + "x",
       "invalid JSON: JSON document ended early in the middle of an object or array"},
      {"trailing brace", With("\"size\":4,\"chunks\":[" + kChunk + "]") + "}",
       "invalid JSON: Unexpected trailing content in the JSON input"},
      {"bad escape in an unknown member",
       With("\"size\":4,\"x\":\"\\q\",\"chunks\":[" + kChunk + "]"),
       "invalid JSON: Problem while parsing a string"},
      {"invalid UTF-8", With("\"size\":4,\"device\":\"\xff\",\"chunks\":[" + kChunk + "]"),
       "invalid JSON: The input is not valid UTF-8"},
      {"not an object", "[1]", "body must be a JSON object"},
      {"no meta", "{\"content_hash\":\"" + Hash('f') + "\",\"size\":0,\"chunks\":[]}",
       "missing \\\"meta\\\""},
      {"meta a number", "{\"meta\":5}",
       "\\\"meta\\\" must be a sealed blob (an object with string \\\"n\\\" and \\\"c\\\") or a "
       "string"},
      {"meta without c", "{\"meta\":{\"n\":\"x\"}}",
       "\\\"meta\\\" must be a sealed blob (an object with string \\\"n\\\" and \\\"c\\\") or a "
       "string"},
      {"short hash", "{\"meta\":" + kMeta + ",\"content_hash\":\"abc\"}",
       "\\\"content_hash\\\" must be 64 lower-case hexadecimal digits"},
      {"upper-case hash", "{\"meta\":" + kMeta + ",\"content_hash\":\"" + Hash('F') + "\"}",
       "\\\"content_hash\\\" must be 64 lower-case hexadecimal digits"},
      {"no size", With("\"chunks\":[]"), "missing \\\"size\\\""},
      {"negative size", With("\"size\":-1,\"chunks\":[]"),
       "\\\"size\\\" must be a non-negative integer"},
      {"fractional size", With("\"size\":1.5,\"chunks\":[]"),
       "\\\"size\\\" must be a non-negative integer"},
      {"size as text", With("\"size\":\"4\",\"chunks\":[]"),
       "\\\"size\\\" must be a non-negative integer"},
      {"device a number", With("\"size\":4,\"device\":1,\"chunks\":[" + kChunk + "]"),
       "\\\"device\\\" must be a string"},
      {"no chunks", With("\"size\":4"), "missing \\\"chunks\\\""},
      {"chunks an object", With("\"size\":4,\"chunks\":{}"), "\\\"chunks\\\" must be an array"},
      {"chunk not an object", With("\"size\":4,\"chunks\":[1]"), "chunk 0 must be an object"},
      {"chunk without content", With("\"size\":4,\"chunks\":[{\"plain_size\":4}]"),
       "chunk 0: missing \\\"content\\\""},
      {"chunk content a number",
       With("\"size\":4,\"chunks\":[" + kChunk + ",{\"content\":7,\"plain_size\":0}]"),
       "chunk 1: \\\"content\\\" must be a sealed blob (an object with string \\\"n\\\" and "
       "\\\"c\\\") or a string"},
      {"chunk without plain size", With("\"size\":4,\"chunks\":[{\"content\":\"x\"}]"),
       "chunk 0: missing \\\"plain_size\\\""},
      {"negative plain size", With("\"size\":4,\"chunks\":[{\"content\":\"x\",\"plain_size\":-4}]"),
       "chunk 0: \\\"plain_size\\\" must be a non-negative integer"},
      {"sizes do not add up", With("\"size\":5,\"chunks\":[" + kChunk + "]"),
       "chunk plain sizes add up to 4, but size is 5"},
  };
  // Every case targets the existing session s, so this covers a refused replace leaving stored
  // data intact, not only a refused create.
  for (const Case& c : cases) ExpectRefused("PUT", "/api/sessions/s", c);
}

TEST_F(ValidationTest, MalformedAppendBodiesChangeNothing) {
  // Session s holds size 4 from SetUp. The first case is a replace body, which lacks base_size;
  // "base beyond size" sends base 4 with size 3; "chunks not the tail" claims 8 over base 4 but
  // sends chunks totalling 8 instead of 4; "bad hash" keeps base 4 equal to the stored size, so
  // only the hash is wrong.
  const Case cases[] = {
      {"no base size", ReplaceJson(kMeta, Hash('2'), 8, "", {{Blob("c", "d"), 4}}),
       "missing \\\"base_size\\\""},
      {"negative base size", AppendJson(kMeta, Hash('2'), 8, "", {{Blob("c", "d"), 4}}, -4),
       "\\\"base_size\\\" must be a non-negative integer"},
      {"base beyond size", AppendJson(kMeta, Hash('2'), 3, "", {}, 4),
       "\\\"base_size\\\" must not exceed \\\"size\\\""},
      {"chunks not the tail", AppendJson(kMeta, Hash('2'), 8, "", {{Blob("c", "d"), 8}}, 4),
       "chunk plain sizes add up to 8, but size minus base_size is 4"},
      {"bad hash", AppendJson(kMeta, "nothex", 8, "", {{Blob("c", "d"), 4}}, 4),
       "\\\"content_hash\\\" must be 64 lower-case hexadecimal digits"},
  };
  // ExpectRefused sends POST for any method other than PUT.
  for (const Case& c : cases) ExpectRefused("POST", "/api/sessions/s/append", c);
}

TEST_F(ValidationTest, MalformedKdfParametersAreRefused) {
  // Every required member is valid in each case except the one named; "AAAA" serves as a valid
  // base64 salt.
  const Case cases[] = {
      {"no salt", R"({"opslimit":2,"memlimit":1,"alg":2,"keybytes":32})", "missing \\\"salt\\\""},
      {"salt not base64", R"({"salt":"no spaces","opslimit":2,"memlimit":1,"alg":2,"keybytes":32})",
       "\\\"salt\\\" must be non-empty standard base64"},
      {"empty salt", R"({"salt":"","opslimit":2,"memlimit":1,"alg":2,"keybytes":32})",
       "\\\"salt\\\" must be non-empty standard base64"},
      {"no keybytes", R"({"salt":"AAAA","opslimit":2,"memlimit":1,"alg":2})",
       "missing \\\"keybytes\\\""},
      {"negative opslimit", R"({"salt":"AAAA","opslimit":-2,"memlimit":1,"alg":2,"keybytes":32})",
       "\\\"opslimit\\\" must be a non-negative integer"},
  };
  for (const Case& c : cases) {
    test::Answer a = http_.Put("/api/kdf", c.body);
    EXPECT_EQ(a.status, 400) << c.name;
    EXPECT_EQ(a.body, "{\"detail\":\"" + c.detail + "\"}") << c.name;
  }
  // No parameters were stored before, so a 404 after all cases shows no refused PUT stored any.
  EXPECT_EQ(http_.Get("/api/kdf").status, 404);
}

// A relay of its own with a 2000-byte body limit; three oversized attempts by different transfer
// forms must all get 413 and leave no session behind.
TEST(BodyLimitTest, OversizedBodiesGet413AndChangeNothing) {
  ploven::testing::RelayServer relay({"--max-body", "2000"});
  Http http(relay.url(), relay.token());
  std::string big(3000, 'x');
  // A 3000-character ciphertext in meta pushes an otherwise valid body past 2000 bytes, so size
  // alone causes the refusal.
  std::string body = ReplaceJson(Blob("m", big), Hash('1'), 1, "", {{Blob("a", "b"), 1}});
  test::Answer a = http.Put("/api/sessions/s", body);
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(a.body, R"({"detail":"request body exceeds 2000 bytes"})");

  // A body announced as larger than the limit is refused before it is sent.
  std::string raw = test::RawExchange(
      relay.port(), "PUT /api/sessions/s HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                        relay.token() + "\r\nContent-Length: 5000000000\r\n\r\n{");
  // The announced 5000000000 is larger than any 32-bit unsigned value and only "{" follows it;
  // RawStatus gives 0 when no status line came back, and the raw answer is printed to show what
  // arrived.
  EXPECT_EQ(test::RawStatus(raw), 413) << raw;

  // Chunked transfer has no length up front; the limit still holds.
  std::string chunked = "PUT /api/sessions/s HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                        relay.token() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The chunk size line is the body length in hexadecimal; the whole body goes as one chunk,
  // followed by the terminating zero-size chunk.
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", body.size());
  chunked += size_line + body + "\r\n0\r\n\r\n";
  EXPECT_EQ(test::RawStatus(test::RawExchange(relay.port(), chunked)), 413);

  // An empty listing shows that none of the three oversized attempts stored session s.
  EXPECT_EQ(http.Get("/api/sessions").body, R"({"sessions":[]})");
  std::string small = ReplaceJson(Blob("m", "1"), Hash('1'), 1, "", {{Blob("a", "b"), 1}});
  EXPECT_EQ(http.Put("/api/sessions/s", small).status, 200);  // the relay still serves
}

}  // namespace
}  // namespace ploven::server
