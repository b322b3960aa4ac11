#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/relay/wire.h"

namespace ploven::relay {
namespace {

TEST(PathEscape, KeepsSafeBytesAndEscapesTheRest) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"0193a1b2-c3d4_e5.f6~Z", "0193a1b2-c3d4_e5.f6~Z"},
      {"a/b", "a%2Fb"},
      {"a?b#c%d", "a%3Fb%23c%25d"},
      {"a b", "a%20b"},
      {"$&+:=@", "$&+:=@"},
      {",;!*'()", "%2C%3B%21%2A%27%28%29"},
      {"..", ".."},
      {"\xc3\xa9\x01", "%C3%A9%01"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pathEscape(c.in), c.want) << c.in;
}

ReplaceBody sampleBody(std::string device) {
  ReplaceBody b;
  b.Meta = crypto::Blob{"bm9uY2U=", "Ym94"};
  b.ContentHash = "ab12";
  b.Size = 42;
  b.Device = std::move(device);
  b.Chunks = {ChunkIn{crypto::Blob{"n1", "c1"}, 10}, ChunkIn{crypto::Blob{"n2", "c2"}, 32}};
  return b;
}

TEST(EncodeBody, ReplaceBodyKeysInWireOrderDeviceOnlyWhenSet) {
  EXPECT_EQ(*encodeReplaceBody(sampleBody("laptop<1>&")),
            R"({"meta":{"n":"bm9uY2U=","c":"Ym94"},"content_hash":"ab12","size":42,)"
            R"("device":"laptop\u003c1\u003e\u0026","chunks":[{"content":{"n":"n1","c":"c1"},)"
            R"("plain_size":10},{"content":{"n":"n2","c":"c2"},"plain_size":32}]})");
  EXPECT_EQ(*encodeReplaceBody(sampleBody("")),
            R"({"meta":{"n":"bm9uY2U=","c":"Ym94"},"content_hash":"ab12","size":42,)"
            R"("chunks":[{"content":{"n":"n1","c":"c1"},"plain_size":10},)"
            R"({"content":{"n":"n2","c":"c2"},"plain_size":32}]})");
}

TEST(EncodeBody, AppendBodyIsFlatWithBaseSizeLast) {
  AppendBody b;
  static_cast<ReplaceBody&>(b) = sampleBody("pc");
  b.Chunks.resize(1);
  b.BaseSize = 7;
  EXPECT_EQ(*encodeAppendBody(b),
            R"({"meta":{"n":"bm9uY2U=","c":"Ym94"},"content_hash":"ab12","size":42,)"
            R"("device":"pc","chunks":[{"content":{"n":"n1","c":"c1"},"plain_size":10}],)"
            R"("base_size":7})");
  b.Device.clear();
  b.Chunks.clear();
  EXPECT_EQ(*encodeAppendBody(b),
            R"({"meta":{"n":"bm9uY2U=","c":"Ym94"},"content_hash":"ab12","size":42,)"
            R"("chunks":[],"base_size":7})");
}

TEST(EncodeBody, KdfParams) {
  crypto::KdfParams p;
  p.Salt = "c2FsdA==";
  p.Opslimit = 2;
  p.Memlimit = 67108864;
  p.Alg = 2;
  p.Keybytes = 32;
  EXPECT_EQ(*encodeKdfParams(p),
            R"({"salt":"c2FsdA==","opslimit":2,"memlimit":67108864,"alg":2,"keybytes":32})");
}

Answer ok(std::string body) { return Answer{200, "200 OK", std::move(body)}; }

TEST(Decode, SessionRowKeepsSealedMembersRaw) {
  const std::string body =
      R"({"session_id":"s1","meta":{"n":"x", "c":"y"},"content_hash":"h","size":9,)"
      R"("device":"d","updated_at":"u","created_at":"c","chunk_count":2,"extra":[1],)"
      R"("chunks":[{"seq":2,"content":"{\"n\":\"a\"}","plain_size":4},)"
      R"({"seq":1,"content":{"n" : "b"},"plain_size":5}]})";
  SessionRow row;
  ASSERT_TRUE(decode(ok(body), fillSessionRow(&row)).ok());
  EXPECT_EQ(row.SessionID, "s1");
  EXPECT_EQ(row.Meta, R"({"n":"x", "c":"y"})");
  EXPECT_EQ(row.ContentHash, "h");
  EXPECT_EQ(row.Size, 9);
  EXPECT_EQ(row.Device, "d");
  EXPECT_EQ(row.UpdatedAt, "u");
  EXPECT_EQ(row.CreatedAt, "c");
  EXPECT_EQ(row.ChunkCount, 2);
  ASSERT_EQ(row.Chunks.size(), 2u);
  EXPECT_EQ(row.Chunks[0].Seq, 2);
  EXPECT_EQ(row.Chunks[0].Content, R"("{\"n\":\"a\"}")");
  EXPECT_EQ(row.Chunks[0].PlainSize, 4);
  EXPECT_EQ(row.Chunks[1].Content, R"({"n" : "b"})");
}

TEST(Decode, SessionListShapes) {
  struct Case {
    std::string body;
    size_t rows;
    std::string err;  // "" for success
  };
  const Case cases[] = {
      {R"({"sessions":[{"session_id":"a"},{"session_id":"b"}]})", 2, ""},
      {R"({"sessions":null})", 0, ""},
      {R"({})", 0, ""},
      {R"({"sessions":[]} trailing)", 0, ""},
      {"", 0, "EOF"},
      {"<html>", 0, "invalid character '<' looking for beginning of value at offset 0"},
  };
  for (const Case& c : cases) {
    std::vector<SessionRow> rows;
    Status st = decode(ok(c.body), fillSessionList(&rows));
    EXPECT_EQ(st.ok() ? "" : st.error().message(), c.err) << c.body;
    if (st.ok()) {
      EXPECT_EQ(rows.size(), c.rows) << c.body;
    }
  }
  std::vector<SessionRow> rows;
  ASSERT_TRUE(
      decode(ok(R"({"sessions":[{"session_id":"a"},{"session_id":"b"}]})"), fillSessionList(&rows))
          .ok());
  EXPECT_EQ(rows[1].SessionID, "b");
}

TEST(Decode, HealthWantsAnObject) {
  json::Value v;
  ASSERT_TRUE(decode(ok(R"({"status":"ok","version":1})"), fillHealth(&v)).ok());
  EXPECT_EQ(json::FormatDefault(v.Find("version")), "1");
  json::Value none;
  ASSERT_TRUE(decode(ok("null"), fillHealth(&none)).ok());
  EXPECT_EQ(none.Find("version"), nullptr);
  Status st = decode(ok("[1]"), fillHealth(&v));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "json: cannot unmarshal array into value of type map[string]any");
}

TEST(Decode, StatusOf400OrMoreIsTheStatusTextAndTrimmedBody) {
  json::Value v;
  Status st =
      decode(Answer{503, "503 Service Unavailable", " \n down\tfor now \r\n"}, fillHealth(&v));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "503 Service Unavailable: down\tfor now");
  EXPECT_TRUE(v.is_null());  // the target is not touched
  // 3xx counts as success; with no target the body is not looked at.
  EXPECT_TRUE(decode(Answer{302, "302 Found", "<html>"}, nullptr).ok());
  EXPECT_EQ(decode(Answer{400, "400 Bad Request", ""}, nullptr).error().message(),
            "400 Bad Request: ");
}

TEST(Decode, AppendAnswersAreBestEffort) {
  struct Case {
    std::string body;
    int64_t size;
  };
  const Case conflicts[] = {
      {R"({"detail":{"current_size":1234}})", 1234},
      {R"({"detail":"size mismatch"})", 0},
      {"not json", 0},
      {"", 0},
  };
  for (const Case& c : conflicts) {
    int64_t size = 0;
    (void)decodeValue(c.body, fillAppendConflict(&size));
    EXPECT_EQ(size, c.size) << c.body;
  }
  int64_t size = 0;
  ASSERT_TRUE(decodeValue(R"({"ok":true,"size":77})", fillAppendAccepted(&size)).ok());
  EXPECT_EQ(size, 77);
}

}  // namespace
}  // namespace ploven::relay
