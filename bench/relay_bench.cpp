// The relay's hot paths against a real ploven-relay on 127.0.0.1: the list
// answer that every `sync` device asks for every few seconds (one account
// with 1,000 sessions, 32 concurrent keep-alive clients), appends, and one
// 70 MB replace.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/relay_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSessions = 1000;
constexpr int kClients = 32;

std::string Hash(int n) {
  char buf[65];
  std::snprintf(buf, sizeof buf, "%064x", n);
  return buf;
}

// A sealed-blob-shaped value of about `size` bytes, base64-like text.
std::string Sealed(int seed, size_t size) {
  std::string c(size, 'A');
  for (size_t i = 0; i < size; ++i)
    c[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7 + seed) % 64];
  return "{\"n\":\"" + c.substr(0, 32) + "\",\"c\":\"" + c.substr(32) + "\"}";
}

std::string ReplaceBody(int n, size_t meta_size, size_t content_size, int64_t size) {
  return "{\"meta\":" + Sealed(n, meta_size) + ",\"content_hash\":\"" + Hash(n) +
         "\",\"size\":" + std::to_string(size) +
         ",\"device\":\"bench-host\",\"chunks\":[{\"content\":" + Sealed(n + 1, content_size) +
         ",\"plain_size\":" + std::to_string(size) + "}]}";
}

std::unique_ptr<httplib::Client> Client(const ploven::testing::RelayServer& relay) {
  auto cli = std::make_unique<httplib::Client>(relay.url());
  cli->set_keep_alive(true);
  cli->set_tcp_nodelay(true);
  cli->set_bearer_token_auth(relay.token());
  cli->set_read_timeout(120, 0);
  cli->set_write_timeout(120, 0);
  return cli;
}

// A minimal HTTP/1.1 client on one kept-alive connection, so the figures
// measure the relay rather than a client library: it sends prepared
// requests and reads each answer into one reused buffer.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    buf_.resize(4 << 20);
  }
  ~RawClient() { close(fd_); }

  // Sends `request` (head and body) and returns the answer's status, or 0.
  int Exchange(std::string_view request) {
    for (size_t sent = 0; sent < request.size();) {
      ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return 0;
      sent += static_cast<size_t>(n);
    }
    // Head, then exactly Content-Length bytes of body.
    size_t have = 0, head_end = std::string_view::npos;
    while (head_end == std::string_view::npos) {
      ssize_t n = recv(fd_, buf_.data() + have, buf_.size() - have, 0);
      if (n <= 0) return 0;
      have += static_cast<size_t>(n);
      head_end = std::string_view(buf_.data(), have).find("\r\n\r\n");
    }
    std::string_view head(buf_.data(), head_end);
    size_t at = head.find("Content-Length: ");
    size_t length =
        at == std::string_view::npos ? 0 : std::strtoull(head.data() + at + 16, nullptr, 10);
    int status = std::atoi(head.data() + 9);
    size_t body_have = have - head_end - 4;
    last_body_ = length;
    while (body_have < length) {
      ssize_t n = recv(fd_, buf_.data(), std::min(buf_.size(), length - body_have), 0);
      if (n <= 0) return 0;
      body_have += static_cast<size_t>(n);
    }
    return status;
  }
  size_t last_body() const { return last_body_; }

 private:
  int fd_ = -1;
  std::vector<char> buf_;
  size_t last_body_ = 0;
};

std::string Request(const ploven::testing::RelayServer& relay, const std::string& method,
                    const std::string& path, const std::string& body = "") {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                  relay.token() + "\r\n";
  if (!body.empty()) {
    r +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return r + "\r\n" + body;
}

// One relay for the whole run, loaded with the account's sessions.
ploven::testing::RelayServer& LoadedRelay() {
  static ploven::testing::RelayServer* relay = [] {
    auto* r = new ploven::testing::RelayServer();
    std::atomic<int> next{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 8; ++t) {
      loaders.emplace_back([&] {
        auto cli = Client(*r);
        for (int n; (n = next++) < kSessions;) {
          std::string id = "/api/sessions/" + Hash(n).substr(0, 8) + "-bench-" + std::to_string(n);
          auto res = cli->Put(id, ReplaceBody(n, 600, 2000, 1500), "application/json");
          if (!res || res->status != 200) std::abort();
        }
      });
    }
    for (auto& t : loaders) t.join();
    return r;
  }();
  return *relay;
}

// Clients, each on one kept-alive connection, asking for the list as fast
// as answers come. Figures cover all timed iterations together: answers
// per second and latency percentiles. A first untimed round opens the
// connections and warms the relay (worker threads, database readers).
void BM_ListSessions(benchmark::State& state) {
  ploven::testing::RelayServer& relay = LoadedRelay();
  const int clients_n = static_cast<int>(state.range(0));
  const int per_client = static_cast<int>(state.range(1));
  const std::string request = Request(relay, "GET", "/api/sessions");
  std::vector<std::unique_ptr<RawClient>> conns;
  for (int c = 0; c < clients_n; ++c) conns.push_back(std::make_unique<RawClient>(relay.port()));
  std::vector<double> all;
  double total_seconds = 0;
  size_t answer_bytes = 0;
  auto round = [&](int requests, bool timed) {
    std::vector<std::vector<double>> latencies(clients_n);
    std::vector<std::thread> clients;
    std::atomic<bool> failed{false};
    auto start = Clock::now();
    for (int c = 0; c < clients_n; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; i < requests; ++i) {
          auto t0 = Clock::now();
          int status = conns[c]->Exchange(request);
          latencies[c].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (status != 200) {
            failed = true;
            return;
          }
        }
      });
    }
    for (auto& t : clients) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (timed) {
      state.SetIterationTime(seconds);
      total_seconds += seconds;
      for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    }
    answer_bytes = conns[0]->last_body();
    return !failed;
  };
  if (!round(10, false)) state.SkipWithError("a list request failed");
  for (auto _ : state) {
    if (!round(per_client, true)) {
      state.SkipWithError("a list request failed");
      break;
    }
  }
  if (all.empty()) return;
  std::sort(all.begin(), all.end());
  state.counters["answers_per_s"] = static_cast<double>(all.size()) / total_seconds;
  state.counters["p50_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] = all[all.size() * 99 / 100];
  state.counters["answer_KB"] = static_cast<double>(answer_bytes) / 1024;
}
BENCHMARK(BM_ListSessions)
    ->Args({1, 1000})
    ->Args({4, 500})
    ->Args({kClients, 200})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Appends of one ~1 KB chunk each, one after the other on one session per
// client; every append is a committed, synced transaction.
void BM_Append(benchmark::State& state) {
  ploven::testing::RelayServer& relay = LoadedRelay();
  const int clients_n = static_cast<int>(state.range(0));
  const int per_client = 100;
  static std::atomic<int> round{0};
  for (auto _ : state) {
    int r = round++;
    std::vector<std::thread> clients;
    auto start = Clock::now();
    std::atomic<bool> failed{false};
    for (int c = 0; c < clients_n; ++c) {
      clients.emplace_back([&, c] {
        auto cli = Client(relay);
        std::string id = "/api/sessions/append-" + std::to_string(r) + "-" + std::to_string(c);
        if (auto res = cli->Put(id, ReplaceBody(c, 600, 1000, 700), "application/json");
            !res || res->status != 200) {
          failed = true;
          return;
        }
        int64_t size = 700;
        for (int i = 0; i < per_client; ++i) {
          std::string body = ReplaceBody(i, 600, 1000, 700);
          body.pop_back();
          body.replace(body.find("\"size\":700"), 10, "\"size\":" + std::to_string(size + 700));
          body += ",\"base_size\":" + std::to_string(size) + "}";
          auto res = cli->Post(id + "/append", body, "application/json");
          if (!res || res->status != 200) {
            failed = true;
            return;
          }
          size += 700;
        }
      });
    }
    for (auto& t : clients) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed) state.SkipWithError("an append failed");
    state.SetIterationTime(seconds);
    state.counters["appends_per_s"] = clients_n * per_client / seconds;
  }
}
BENCHMARK(BM_Append)->Arg(1)->Arg(8)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One replace whose body is 70 MB, from sending the first byte to the
// answer: reading, checking, storing and syncing.
void BM_Replace70MB(benchmark::State& state) {
  ploven::testing::RelayServer& relay = LoadedRelay();
  std::string body = ReplaceBody(7, 600, 70 << 20, 52 << 20);
  std::string request = Request(relay, "PUT", "/api/sessions/big", body);
  RawClient cli(relay.port());
  for (auto _ : state) {
    auto t0 = Clock::now();
    int status = cli.Exchange(request);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (status != 200) state.SkipWithError("the replace failed");
    state.SetIterationTime(seconds);
  }
  state.counters["body_MB"] = static_cast<double>(body.size()) / (1 << 20);
}
BENCHMARK(BM_Replace70MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
