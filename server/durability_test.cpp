// Writes under concurrency, kill -9 and shutdown, over real HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/test_http.h"
#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

using test::AppendJson;
using test::Blob;
using test::Hash;
using test::Http;
using test::ReplaceJson;

// A barrier releases both clients together each round, and both append at the same base size.
// Exactly one must get 200 and the other 409.
TEST(ConcurrencyTest, TwoAppendsOnTheSameBaseExactlyOneWins) {
  ploven::testing::RelayServer relay;
  Http setup(relay.url(), relay.token());
  ASSERT_EQ(setup
                .Put("/api/sessions/s",
                     ReplaceJson(Blob("m", "0"), Hash('0'), 10, "", {{Blob("base", "x"), 10}}))
                .status,
            200);
  // The expected session size starts at 10, set by the replace above.
  int64_t size = 10;
  std::vector<std::string> winners = {Blob("base", "x")};
  for (int round = 0; round < 10; ++round) {
    std::barrier start(2);
    test::Answer answers[2];
    std::string contents[2];
    std::thread clients[2];
    for (int c = 0; c < 2; ++c) {
      contents[c] = Blob("r" + std::to_string(round), "client" + std::to_string(c));
      // Client c claims new size size+1+c with one chunk of plain size 1+c. The two bodies differ
      // in size, hash and content, so the stored result shows which one won.
      std::string body =
          AppendJson(Blob("m", "x"), Hash('a' + c), size + 1 + c, "", {{contents[c], 1 + c}}, size);
      clients[c] = std::thread([&, c, body] {
        Http http(relay.url(), relay.token());
        start.arrive_and_wait();
        answers[c] = http.Post("/api/sessions/s/append", body);
      });
    }
    for (auto& t : clients) t.join();
    // The winner is taken from client 0's status; the two asserts below check that it really won
    // and the other really lost.
    int won = answers[0].status == 200 ? 0 : 1;
    int lost = 1 - won;
    ASSERT_EQ(answers[won].status, 200) << "round " << round;
    ASSERT_EQ(answers[lost].status, 409) << "round " << round;
    // From size 10, if client 1 wins the size becomes 12, and the loser's 409 must report 12.
    size += 1 + won;
    EXPECT_EQ(answers[lost].body, "{\"detail\":{\"current_size\":" + std::to_string(size) + "}}");
    winners.push_back(contents[won]);
  }
  test::Answer got = setup.Get("/api/sessions/s");
  json::Value row = got.Json();
  EXPECT_EQ(row.Find("size")->as_number(), static_cast<double>(size));
  std::vector<std::string> stored;
  // Each chunk's content is cut from the raw body by its JSON offsets, so it is compared byte for
  // byte with what was sent.
  for (const json::Value& c : row.Find("chunks")->as_array()) {
    const json::Value* content = c.Find("content");
    stored.push_back(got.body.substr(content->begin(), content->end() - content->begin()));
  }
  // The base chunk plus exactly the winners, in round order, and nothing from any loser.
  EXPECT_EQ(stored, winners);
}

// The history of one session, as a pure function of the number of writes:
// every fifth write (1, 6, 11, ...) replaces the session with one large
// chunk, the others append one chunk each.
struct State {
  // Holds the same text the server returns as each chunk's content.
  std::vector<std::string> chunks;  // raw JSON contents
  // Plain size of each chunk, equal to the number of the write that added it.
  std::vector<int64_t> plain;
  int64_t size = 0;
};

std::string ChunkContent(int session, int write) {
  // A replace carries 300000 bytes and an append 60000; the letter cycles, so neighbouring writes
  // differ.
  std::string pad((write % 5 == 1) ? 300000 : 60000, 'a' + write % 26);
  return Blob(std::to_string(session) + "-" + std::to_string(write), pad);
}

State StateAt(int session, int writes) {
  State s;
  // For writes=8: 8 - 7%5 = 6. For writes=6: 6. For writes=0, C++ gives (-1)%5 = -1, so from=1 and
  // the state is empty with size 0.
  int from = writes - (writes - 1) % 5;  // the last replace
  for (int w = from; w <= writes; ++w) {
    s.chunks.push_back(ChunkContent(session, w));
    s.plain.push_back(w);
    // For writes=8 the size is 6+7+8 = 21.
    s.size += w;
  }
  return s;
}

std::string VersionHash(int writes) {
  char buf[65];
  // Sixty-four zero-padded hex digits, so the content hash differs for every write count.
  std::snprintf(buf, sizeof buf, "%064x", writes);
  return buf;
}

std::string WriteBody(int session, int writes) {
  State s = StateAt(session, writes);
  std::string meta = Blob("v", std::to_string(writes));
  // A replace sends the whole state, which is always just its own chunk since it starts a new run.
  if (writes % 5 == 1) {
    std::vector<test::Chunk> chunks;
    for (size_t i = 0; i < s.chunks.size(); ++i) chunks.push_back({s.chunks[i], s.plain[i]});
    return ReplaceJson(meta, VersionHash(writes), s.size, "", chunks);
  }
  // An append sends only the newest chunk on the previous state's size. For write 8 that is base
  // 13 (6+7) and new size 21.
  return AppendJson(meta, VersionHash(writes), s.size, "", {{s.chunks.back(), writes}},
                    StateAt(session, writes - 1).size);
}

// The stored session must be exactly the state after `acked` writes, or
// after one more when that one was sent but not answered. Returns the
// number of writes it holds.
int CheckStored(Http& http, int session, int acked, int attempted) {
  std::string path = "/api/sessions/s" + std::to_string(session);
  test::Answer got = http.Get(path);
  // A missing session is fine only when no write to it was acknowledged.
  if (got.status == 404) {
    EXPECT_EQ(acked, 0) << path;
    return 0;
  }
  EXPECT_EQ(got.status, 200) << path;
  json::Value row = got.Json();
  // The write count is read back from the meta the write sent.
  int writes = std::stoi(std::string(row.Find("meta")->GetString("c")));
  // One write beyond the acknowledged ones is allowed only if it was sent: the kill may land after
  // the commit but before the answer arrives.
  EXPECT_TRUE(writes == acked || (writes == acked + 1 && attempted == acked + 1))
      << path << " holds " << writes << " writes; acknowledged " << acked;
  State want = StateAt(session, writes);
  EXPECT_EQ(row.GetString("content_hash"), VersionHash(writes)) << path;
  EXPECT_EQ(row.Find("size")->as_number(), static_cast<double>(want.size)) << path;
  std::vector<std::string> stored;
  for (const json::Value& c : row.Find("chunks")->as_array()) {
    const json::Value* content = c.Find("content");
    stored.push_back(got.body.substr(content->begin(), content->end() - content->begin()));
  }
  // Comparing against the full state catches a session holding chunks from two different writes.
  EXPECT_TRUE(stored == want.chunks) << path << " has chunks that belong to no single write";
  return writes;
}

// Three sessions are written concurrently until the relay is killed after 400, 700 and 1000 ms.
// After each kill the relay restarts and every session is checked. The next round continues from
// the count actually stored.
TEST(DurabilityTest, KillDuringWritesLosesNoAcknowledgedWriteAndMixesNoSession) {
  ploven::testing::RelayServer relay;
  constexpr int kSessions = 3;
  int done[kSessions] = {};  // writes verified present so far
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> acked[kSessions] = {}, attempted[kSessions] = {};
    std::vector<std::thread> writers;
    for (int s = 0; s < kSessions; ++s) {
      // Counters start at the verified count, so a round's writes continue the stored history.
      acked[s] = attempted[s] = done[s];
      writers.emplace_back([&, s] {
        Http http(relay.url(), relay.token());
        // Writes continue until a request fails. Numbers 1, 6, 11, ... replace the session and the
        // others append.
        for (int w = done[s] + 1;; ++w) {
          attempted[s] = w;
          test::Answer a =
              w % 5 == 1
                  ? http.Put("/api/sessions/s" + std::to_string(s), WriteBody(s, w))
                  : http.Post("/api/sessions/s" + std::to_string(s) + "/append", WriteBody(s, w));
          if (a.status != 200) {
            EXPECT_EQ(a.status, 0) << "write " << w << ": " << a.body;  // only the kill stops us
            return;
          }
          acked[s] = w;
        }
      });
    }
    // The delay grows each round so sessions get longer and the kill falls at different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + 300 * round));
    relay.Kill();
    for (auto& t : writers) t.join();
    relay.Start();
    Http http(relay.url(), relay.token());
    for (int s = 0; s < kSessions; ++s) {
      // Each round must get at least one write through per session, or the check would prove
      // nothing.
      EXPECT_GT(acked[s], done[s])
          << "no write of session " << s << " got through in round " << round;
      // The next round starts from what the server holds, which may be one more than was
      // acknowledged.
      done[s] = CheckStored(http, s, acked[s], attempted[s]);
    }
  }
}

// Headers and half of a 4 << 20 = 4194304-byte body are sent before the relay is stopped from
// another thread, then the rest. The request must still be answered with 200. The relay must exit
// 0 and log both lines, and after a restart the session must be there.
TEST(DurabilityTest, SigtermFinishesTheRequestInFlightAndClosesCleanly) {
  ploven::testing::RelayServer relay;
  std::string body =
      ReplaceJson(Blob("m", "1"), Hash('1'), 7, "", {{Blob("big", std::string(4 << 20, 'z')), 7}});
  std::string head =
      "PUT /api/sessions/late HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + relay.token() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  // Half the request, then the shutdown signal, then the rest.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(relay.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string first = head + body.substr(0, body.size() / 2);
  for (size_t sent = 0; sent < first.size();) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that would
    // end the test.
    ssize_t n = send(fd, first.data() + sent, first.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
  // -2 marks that Stop() has not returned yet.
  int exit_code = -2;
  std::thread stopper([&] { exit_code = relay.Stop(); });
  // A plain sleep, not a handshake: it gives Stop time to signal the relay before the second half
  // is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string rest = body.substr(body.size() / 2);
  for (size_t sent = 0; sent < rest.size();) {
    ssize_t n = send(fd, rest.data() + sent, rest.size() - sent, MSG_NOSIGNAL);
    // A failed send ends the loop without failing the test; the status check below decides.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buf[4096];
  // Reads until the server closes the connection.
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<size_t>(n));
  close(fd);
  stopper.join();
  EXPECT_EQ(test::RawStatus(answer), 200) << answer;
  EXPECT_EQ(exit_code, 0);
  std::ifstream log(relay.log_path());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("received SIGTERM, finishing requests in flight\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nstopped\n"), std::string::npos);

  // Restarting on the same data shows that the request finished during shutdown was committed.
  relay.Start();
  test::Answer stored = Http(relay.url(), relay.token()).Get("/api/sessions/late");
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.Json().Find("size")->as_number(), 7);
}

}  // namespace
}  // namespace ploven::server
