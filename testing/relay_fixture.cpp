/*
 * Starts and manages a ploven-relay process for tests. It listens on a loopback port, keeps its
 * data and downloads folders inside a TempDir, and uses a token made by the relay's own token
 * command. The constructor prepares the folders, the token and a port, then calls Start. Start
 * forks the relay with its output appended to one log file, and waits until that log shows this
 * child listening and the health check answers. Stop and Kill end the process and reset pid_ to
 * -1, after which Start can run it again. RawExchange is the plain socket client behind the health
 * check.
 */
#include "testing/relay_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ploven::testing {
namespace {

// Aborting instead of throwing ends the whole test run; the log, when given, shows what the relay
// printed before failing.
[[noreturn]] void Abort(const std::string& message, const std::string& log_path = "") {
  std::fprintf(stderr, "RelayServer: %s\n", message.c_str());
  if (!log_path.empty()) {
    std::ifstream log(log_path);
    std::stringstream text;
    text << log.rdbuf();
    std::fprintf(stderr, "--- relay log %s ---\n%s--- end of log ---\n", log_path.c_str(),
                 text.str().c_str());
  }
  std::abort();
}

// A port that was free a moment ago: the kernel's pick for port 0.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Abort("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    Abort("cannot find a free port");
  }
  // Closing releases the port again, so another process may take it; Start retries with a new port
  // when that happens on a first start.
  close(fd);
  return ntohs(addr.sin_port);
}

// True when GET /api/health on the port answers 200.
bool Healthy(int port) {
  const std::string answer = RawExchange(
      port, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 1);
  // rfind at position 0 is a prefix test, so only an answer that begins with the 200 status line
  // counts. An empty answer from a refused connection gives false.
  return answer.rfind("HTTP/1.1 200", 0) == 0;
}

// Runs `ploven-relay token create ACCOUNT` and returns the token, the last
// line of its output.
std::string NewToken(const std::string& data_dir, const std::string& account) {
  RunResult r = Run(RelayBin(), {"token", "create", account, "--data", data_dir});
  if (r.exit_code != 0) {
    Abort("token create " + account + " failed (" + std::to_string(r.exit_code) + "): " + r.err);
  }
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  std::string line = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  if (line.empty()) Abort("token create " + account + " printed no token");
  return line;
}

// The file's bytes from `offset` on; "" when it cannot be read.
std::string ReadFrom(const std::string& path, size_t offset) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  // A missing file reads as empty, so it gives "" like any offset at or past the end.
  return offset < all.size() ? all.substr(offset) : "";
}

// Waits for the child for up to `seconds`; true when it has ended, with its
// exit status (-1 after a signal) in *code.
bool Reap(int pid, double seconds, int* code = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // An error other than EINTR, such as a pid that was already reaped, also counts as ended, so
    // the caller does not wait out the deadline.
    if (r == pid || (r < 0 && errno != EINTR)) {
      // The code is also -1 when waitpid failed.
      if (code) *code = (r == pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string RawExchange(int port, std::string_view request, int timeout_seconds) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  // The timeouts apply per send and per recv call; a recv that times out ends the read loop with
  // whatever has arrived so far.
  timeval tv{timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  // MSG_NOSIGNAL makes a peer that closed early fail the send instead of raising SIGPIPE. A failed
  // connect or a short send returns "".
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

RelayServer::RelayServer() : RelayServer(std::vector<std::string>{}) {}

RelayServer::RelayServer(std::vector<std::string> extra_serve_args)
    : dir_(std::make_unique<TempDir>()), extra_args_(std::move(extra_serve_args)) {
  data_dir_ = dir_->Sub("data");
  downloads_dir_ = dir_->Sub("downloads");
  // Both folders sit inside dir_. dir_ is a member, so it is destroyed only after the destructor
  // body has stopped the relay.
  mkdir(data_dir_.c_str(), 0700);
  mkdir(downloads_dir_.c_str(), 0755);
  // The token is made before the server starts, by the relay's own command on the same data
  // folder.
  token_ = NewToken(data_dir_, "test");
  port_ = FreePort();
  Start();
}

RelayServer::~RelayServer() { Stop(); }

int RelayServer::Stop() {
  // pid_ is -1 whenever no relay runs, so Stop after Stop or Kill returns -1 and sends no signal.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int code = -1;
  // If the relay is still running ten seconds after SIGTERM, SIGKILL follows, and code stays -1.
  if (!Reap(pid_, 10, &code)) {
    kill(pid_, SIGKILL);
    Reap(pid_, 10);
  }
  pid_ = -1;
  return code;
}

std::string RelayServer::log_path() const { return dir_->Sub("relay.log"); }

const std::string& RelayServer::data_dir() const { return data_dir_; }
const std::string& RelayServer::downloads_dir() const { return downloads_dir_; }

std::string RelayServer::CreateToken(const std::string& account) {
  return NewToken(data_dir_, account);
}

void RelayServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap(pid_, 30);
  pid_ = -1;
}

void RelayServer::Start() {
  // Calling Start while the relay runs does nothing and keeps the current process and port.
  if (pid_ > 0) return;
  std::string log_path = this->log_path();
  // Another process may take the port between FreePort() and the bind; on a
  // first start that fails early, a new port is tried.
  for (int attempt = 0;; ++attempt) {
    std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {RelayBin(), "serve",   "--listen",    listen,
                                     "--data",   data_dir_, "--downloads", downloads_dir_};
    args.insert(args.end(), extra_args_.begin(), extra_args_.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only lines past the current log length are searched, so the listening line of an earlier run
    // is not taken for this one.
    size_t log_start = ReadFrom(log_path, 0).size();
    // O_APPEND keeps the lines of earlier runs, and O_CLOEXEC keeps this descriptor out of other
    // children; the dup2 copies on 1 and 2 survive the exec.
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) Abort("cannot open " + log_path);
    pid_t pid = fork();
    if (pid < 0) Abort("fork failed");
    // argv was built before fork, so the child only redirects and execs. Its input is /dev/null,
    // so the relay never reads the test's standard input.
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(log);
    pid_ = pid;

    // Up means: our child logged that it holds the port (so a relay of
    // another test that took the port meanwhile is not mistaken for ours)
    // and health answers.
    std::string bound = "listening on http://" + listen + "\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status;
      // A child that ends, for instance because the port is taken, cuts the wait short instead of
      // running out the 15 seconds.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited = true;
        break;
      }
      if (ReadFrom(log_path, log_start).find(bound) != std::string::npos && Healthy(port_)) {
        url_ = "http://127.0.0.1:" + std::to_string(port_);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
      kill(pid_, SIGKILL);
      Reap(pid_, 10);
    }
    pid_ = -1;
    // Once url_ is set, the port is kept, so a failed restart aborts rather than moving to another
    // port; a first start aborts after its fourth attempt.
    if (!url_.empty() || attempt >= 3) Abort("ploven-relay did not come up on " + listen, log_path);
    port_ = FreePort();
  }
}

}  // namespace ploven::testing
