// The relay client against a real ploven-relay: every method, and the
// effects on the stored sessions that the upload and download code rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/crypto/crypto.h"
#include "internal/json/json.h"
#include "internal/relay/relay.h"
#include "testing/relay_fixture.h"

namespace ploven {
namespace {

using ::testing::ElementsAre;

// A stored sealed member as the relay gives it back (a Blob object, or a
// string holding one), read back into a Blob.
crypto::Blob blobOf(const std::string& raw) {
  // The text is decoded at most twice: once as given and, when that yields a JSON string, once
  // more for the string's content. Each failure is recorded without ending the test and returns a
  // default Blob, so the caller's comparison fails as well instead of reading a bad value.
  Result<json::Value> v = json::Decode(raw);
  EXPECT_TRUE(v.ok()) << raw;
  if (!v.ok()) return {};
  // text follows whichever layer is decoded last, so DecodeBlob gets the same text as the value
  // that was parsed from it.
  std::string text = raw;
  if (v->is_string()) {
    text = v->as_string();
    v = json::Decode(text);
    EXPECT_TRUE(v.ok()) << text;
    if (!v.ok()) return {};
  }
  crypto::Blob b;
  EXPECT_TRUE(crypto::DecodeBlob(*v, text, &b).ok()) << text;
  return b;
}

// A body whose chunks seal `chunks` (as stand-in blobs) after `base` bytes
// the relay already holds; its hash is 64 times the hex digit `hash`.
relay::ReplaceBody body(char hash, std::string device, std::vector<std::string> chunks,
                        int64_t base = 0) {
  // Size starts at base and grows by each chunk's byte length; for example base 6 plus "three"
  // gives 11.
  relay::ReplaceBody b;
  b.Meta = crypto::Blob{std::string("meta-n-") + hash, std::string("meta-c-") + hash};
  b.ContentHash = std::string(64, hash);
  b.Size = base;
  b.Device = std::move(device);
  for (std::string& c : chunks) {
    // Each chunk's blob is N "n-" plus the text and C "c-" plus the text, which is what chunkTexts
    // later reads back.
    b.Chunks.push_back(relay::ChunkIn{crypto::Blob{"n-" + c, "c-" + c}, int64_t(c.size())});
    b.Size += int64_t(c.size());
  }
  return b;
}

relay::AppendBody appendBody(relay::ReplaceBody b, int64_t base) {
  relay::AppendBody a;
  // Assigning through a base-class reference fills every ReplaceBody field of the AppendBody; only
  // BaseSize is set separately.
  static_cast<relay::ReplaceBody&>(a) = std::move(b);
  a.BaseSize = base;
  return a;
}

// The C texts of a session's chunks in ascending Seq order: the order the
// download joins them in.
std::vector<std::string> chunkTexts(relay::SessionRow row) {
  // The row is taken by value, so this sort leaves the caller's row in the order the relay sent.
  std::sort(row.Chunks.begin(), row.Chunks.end(),
            [](const relay::ChunkRow& a, const relay::ChunkRow& b) { return a.Seq < b.Seq; });
  std::vector<std::string> out;
  for (const relay::ChunkRow& c : row.Chunks) out.push_back(blobOf(c.Content).C);
  return out;
}

// Each test gets its own relay server, so sessions and KDF parameters start empty in every test.
class RelayClientTest : public ::testing::Test {
 protected:
  ploven::testing::RelayServer relay_;
  // The base URL has two extra trailing slashes, so every call here also runs against such a base.
  // relay_ is declared first and is therefore constructed before this initializer reads its URL
  // and token.
  relay::Client client_ = relay::New(relay_.url() + "//", relay_.token());
};

TEST_F(RelayClientTest, HealthAnswersAnObjectWithAVersion) {
  Result<json::Value> h = client_.Health();
  ASSERT_TRUE(h.ok()) << h.error().message();
  ASSERT_TRUE(h->is_object());
  EXPECT_NE(h->Find("version"), nullptr);
}

TEST_F(RelayClientTest, KdfIsAbsentUntilPut) {
  Result<relay::KdfAnswer> none = client_.GetKDF();
  ASSERT_TRUE(none.ok()) << none.error().message();
  // An absent KDF is a successful call that carries Status 404 and no Params, not an error result.
  EXPECT_EQ(none->Status, 404);
  EXPECT_FALSE(none->Params.has_value());

  const crypto::KdfParams sent = crypto::Params("0123456789abcdef");
  Status put = client_.PutKDF(sent);
  ASSERT_TRUE(put.ok()) << put.error().message();

  Result<relay::KdfAnswer> got = client_.GetKDF();
  ASSERT_TRUE(got.ok()) << got.error().message();
  // After the put, any status below 400 is accepted as found; only the salt is compared with what
  // was sent, and the other fields with fixed numbers.
  EXPECT_LT(got->Status, 400);
  ASSERT_TRUE(got->Params.has_value());
  EXPECT_EQ(got->Params->Salt, sent.Salt);
  EXPECT_EQ(got->Params->Opslimit, 2);
  EXPECT_EQ(got->Params->Memlimit, 67108864);
  EXPECT_EQ(got->Params->Alg, 2);
  EXPECT_EQ(got->Params->Keybytes, 32);
}

TEST_F(RelayClientTest, ReplaceAppendConflictGetListDelete) {
  Result<std::vector<relay::SessionRow>> empty = client_.ListSessions();
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_TRUE(empty->empty());

  const std::string id = "rollout-2025-01-02T03-04-05-0193a1b2";
  // The two chunks hold 3 + 3 bytes, so the session's stored size is 6.
  Status put = client_.ReplaceSession(id, body('a', "laptop", {"one", "two"}));
  ASSERT_TRUE(put.ok()) << put.error().message();

  // An append that starts where the relay stands goes after the stored
  // chunks; one that does not is refused with the stored size.
  Result<relay::AppendAnswer> ok =
      client_.AppendSession(id, appendBody(body('b', "pc", {"three"}, 6), 6));
  // A base of 6 matches the stored size, so the relay reports 6 + 5 = 11.
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_TRUE(ok->Accepted);
  EXPECT_EQ(ok->Size, 11);
  // A base of 9 differs from 11, so this comes back as an ok result with Accepted false, and
  // nothing of "four" or body 'c' is stored.
  Result<relay::AppendAnswer> refused =
      client_.AppendSession(id, appendBody(body('c', "pc", {"four"}, 9), 9));
  ASSERT_TRUE(refused.ok()) << refused.error().message();
  EXPECT_FALSE(refused->Accepted);
  EXPECT_EQ(refused->Size, 11);

  Result<relay::SessionRow> row = client_.GetSession(id);
  ASSERT_TRUE(row.ok()) << row.error().message();
  EXPECT_EQ(row->SessionID, id);
  // The metadata, hash and device now come from the accepted append of body 'b', not from the
  // first replace.
  EXPECT_EQ(blobOf(row->Meta).N, "meta-n-b");
  EXPECT_EQ(row->ContentHash, std::string(64, 'b'));
  EXPECT_EQ(row->Size, 11);
  EXPECT_EQ(row->Device, "pc");
  EXPECT_FALSE(row->UpdatedAt.empty());
  EXPECT_THAT(chunkTexts(*row), ElementsAre("c-one", "c-two", "c-three"));

  // A replace drops every stored chunk.
  ASSERT_TRUE(client_.ReplaceSession(id, body('d', "", {"only"})).ok());
  row = client_.GetSession(id);
  ASSERT_TRUE(row.ok()) << row.error().message();
  EXPECT_EQ(row->Size, 4);
  // An empty device is stored and returned as empty.
  EXPECT_EQ(row->Device, "");
  EXPECT_THAT(chunkTexts(*row), ElementsAre("c-only"));

  ASSERT_TRUE(client_.ReplaceSession("second", body('e', "pc", {"x"})).ok());
  Result<std::vector<relay::SessionRow>> listed = client_.ListSessions();
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  std::vector<std::string> ids;
  for (const relay::SessionRow& r : *listed) {
    ids.push_back(r.SessionID);
    // Listed rows carry the metadata, a 64-character hash and an update time, not only the IDs.
    EXPECT_FALSE(r.Meta.empty());
    EXPECT_EQ(r.ContentHash.size(), 64u);
    EXPECT_FALSE(r.UpdatedAt.empty());
  }
  // The list order is not part of what is checked, so the IDs are sorted before comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{id, "second"}));

  Status del = client_.DeleteSession(id);
  ASSERT_TRUE(del.ok()) << del.error().message();
  listed = client_.ListSessions();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].SessionID, "second");
}

TEST_F(RelayClientTest, IdsWithUrlSyntaxRoundTripAsOneSegment) {
  // Each ID contains characters with a meaning in URLs, so it must reach the relay as one path
  // segment for the calls below to find the right session.
  for (const std::string id : {"a/b", "q?x=1", "frag#1", "pct%2F", "sp ace", "..", "a;b,c"}) {
    Status put = client_.ReplaceSession(id, body('f', "pc", {id}));
    ASSERT_TRUE(put.ok()) << id << ": " << put.error().message();
    Result<relay::SessionRow> row = client_.GetSession(id);
    ASSERT_TRUE(row.ok()) << id << ": " << row.error().message();
    EXPECT_EQ(row->SessionID, id);
    EXPECT_THAT(chunkTexts(*row), ElementsAre("c-" + id));
    Result<relay::AppendAnswer> app = client_.AppendSession(
        id, appendBody(body('0', "pc", {"more"}, int64_t(id.size())), int64_t(id.size())));
    ASSERT_TRUE(app.ok()) << id << ": " << app.error().message();
    EXPECT_TRUE(app->Accepted) << id;
  }
  Result<std::vector<relay::SessionRow>> listed = client_.ListSessions();
  ASSERT_TRUE(listed.ok());
  // Seven sessions means no two of the seven IDs ended up as the same session.
  EXPECT_EQ(listed->size(), 7u);
  for (const std::string id : {"a/b", "q?x=1", "frag#1", "pct%2F", "sp ace", "..", "a;b,c"}) {
    EXPECT_TRUE(client_.DeleteSession(id).ok()) << id;
  }
  listed = client_.ListSessions();
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed->empty());
}

TEST_F(RelayClientTest, WrongTokenIsRefusedWithTheStatusText) {
  relay::Client stranger = relay::New(relay_.url(), "not-a-token");
  Result<std::vector<relay::SessionRow>> rows = stranger.ListSessions();
  ASSERT_FALSE(rows.ok());
  // A refused call is an error whose message begins with the status code and its reason text, then
  // a colon.
  EXPECT_THAT(rows.error().message(), ::testing::MatchesRegex("4[0-9][0-9] [A-Za-z ]+: .*"));
  relay::Client anonymous = relay::New(relay_.url(), "");
  // An empty token is refused as well.
  EXPECT_FALSE(anonymous.ListSessions().ok());
}

}  // namespace
}  // namespace ploven
