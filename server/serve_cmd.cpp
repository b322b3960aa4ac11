// `ploven-relay serve`: opens the store and serves HTTP until SIGINT or
// SIGTERM, then finishes the requests in flight and closes the store.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "internal/platform/platform.h"
#include "server/api.h"
#include "server/commands.h"
#include "server/flags.h"
#include "server/http_server.h"
#include "server/sqlite_store.h"

namespace ploven::server {
namespace {

const std::vector<FlagDef>& ServeFlags() {
  static const std::vector<FlagDef> defs = {
      {"listen", "ADDR", "address to listen on, HOST:PORT (default 127.0.0.1:8787)"},
      {"data", "DIR",
       "data folder (default $XDG_DATA_HOME/ploven-relay or ~/.local/share/ploven-relay)"},
      {"downloads", "DIR", "folder served under /static/downloads/ (default: none)"},
      {"max-body", "BYTES", "largest request body accepted (default 1073741824, 1 GiB)"},
      {"threads", "N", "worker threads, the most connections served at once (default 64)"},
  };
  return defs;
}

constexpr const char* kServeHelp =
    "Usage: ploven-relay serve [flags]\n"
    "\n"
    "Serves the relay API to ploven devices over HTTP. Put it behind a TLS\n"
    "proxy when devices reach it over a network you do not trust.\n"
    "\n";

bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out >= lo && *out <= hi;
}

// HOST:PORT, [IPv6]:PORT, or :PORT for every interface.
bool ParseListen(const std::string& addr, std::string* host, int* port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return false;
  *host = addr.substr(0, colon);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  if (host->empty()) *host = "0.0.0.0";
  int64_t p = 0;
  if (!ParseInt(addr.substr(colon + 1), 1, 65535, &p)) return false;
  *port = static_cast<int>(p);
  return true;
}

// One serving process per data folder: a second one would keep its own
// cached list answers, blind to the first one's writes. The lock goes with
// the process, also on kill -9.
Status LockDataDir(const std::string& dir) {
  std::string path = dir + "/relay.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error("open " + path + ": cannot create the lock file");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return Error("data folder " + dir + " is in use by another ploven-relay serve");
  }
  return Ok();  // held until the process ends
}

void Log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

int RunServe(const std::vector<std::string>& argv) {
  auto args = ParseArgs(argv, ServeFlags());
  if (!args) return UsageError(args.error().message(), "serve");
  if (args->help) {
    std::printf("%s%s", kServeHelp, FlagHelp(ServeFlags()).c_str());
    return 0;
  }
  if (!args->positional.empty()) {
    return UsageError("unexpected argument \"" + args->positional.front() + "\"", "serve");
  }
  std::string host;
  int port = 0;
  std::string listen = args->Get("listen", "127.0.0.1:8787");
  if (!ParseListen(listen, &host, &port)) {
    return UsageError("--listen wants HOST:PORT, not \"" + listen + "\"", "serve");
  }
  int64_t max_body = 0, threads = 0;
  if (!ParseInt(args->Get("max-body", "1073741824"), 1, INT64_MAX, &max_body)) {
    return UsageError("--max-body wants a positive number of bytes", "serve");
  }
  if (!ParseInt(args->Get("threads", "64"), 1, 4096, &threads)) {
    return UsageError("--threads wants a number from 1 to 4096", "serve");
  }
  std::string data = args->Get("data", DefaultDataDir());
  if (data.empty()) return UsageError("no home folder to keep data in; pass --data DIR", "serve");
  std::string downloads = args->Get("downloads", "");
  if (!downloads.empty()) {
    auto st = platform::Stat(downloads);
    if (!st || !st->is_dir) return Fail("downloads folder " + downloads + " is not a folder");
  }

  // Signals are taken by one thread with sigwait; every other thread keeps
  // them blocked, so this comes before any thread starts (the store's
  // checkpointer, the server's workers).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (Status s = platform::MkdirAll(data, 0700); !s) return Fail(s.error().message());
  if (Status s = LockDataDir(data); !s) return Fail(s.error().message());
  auto store = SqliteStore::Open(data, /*checkpoints=*/true);
  if (!store) return Fail(store.error().message());

  Api api(**store, {kRelayVersion, downloads});
  HttpServer http(api, {static_cast<size_t>(max_body), static_cast<int>(threads)});
  if (Status s = http.Bind(host, port); !s) return Fail(s.error().message());

  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    if (served) return;
    Log(std::string("received ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
        ", finishing requests in flight");
    // Stop() only takes once the server runs; a signal that came in the
    // moment before is repeated until it does.
    while (!served) {
      http.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  Log("ploven-relay " + std::string(kRelayVersion) + " data " + data);
  std::string shown =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  Log("ploven-relay " + std::string(kRelayVersion) + " listening on http://" + shown);
  Status served_ok = http.Serve();
  served = true;
  kill(getpid(), SIGTERM);  // wakes the stopper when Serve ended on its own
  stopper.join();
  store->reset();  // checkpoints the log and closes the database
  if (!served_ok) return Fail(served_ok.error().message());
  Log("stopped");
  return 0;
}

}  // namespace ploven::server
