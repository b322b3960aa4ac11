#include "internal/relay/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdio>
#include <cstdlib>

namespace ploven::relay::testing {
namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::abort();
}

// Length of the whole request once `data` holds it, or 0 while incomplete.
// Only what this client sends is understood: a Content-Length body or none.
size_t requestLength(const std::string& data) {
  size_t head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) return 0;
  size_t body_len = 0;
  size_t pos = data.find("\r\n") + 2;
  while (pos < head_end) {
    size_t eol = data.find("\r\n", pos);
    std::string line = data.substr(pos, eol - pos);
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
      body_len = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
    pos = eol + 2;
  }
  size_t total = head_end + 4 + body_len;
  return data.size() >= total ? total : 0;
}

}  // namespace

std::string HttpAnswer(int status, std::string_view reason, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

ScriptedServer::ScriptedServer(std::vector<std::optional<std::string>> answers) {
  if (pipe(stop_pipe_) != 0) fail("pipe");
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
  if (listen(listen_fd_, 8) != 0) fail("listen");
  socklen_t len = sizeof addr;
  if (getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
  url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  thread_ = std::thread([this, a = std::move(answers)]() mutable { serve(std::move(a)); });
}

ScriptedServer::~ScriptedServer() {
  (void)!write(stop_pipe_[1], "x", 1);
  thread_.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::vector<std::string> ScriptedServer::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

bool ScriptedServer::waitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  while (true) {
    int n = poll(fds, 2, -1);
    if (n < 0) continue;
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void ScriptedServer::serve(std::vector<std::optional<std::string>> answers) {
  for (const std::optional<std::string>& answer : answers) {
    if (!waitReadable(listen_fd_)) return;
    int conn = accept(listen_fd_, nullptr, nullptr);
    if (conn < 0) continue;
    std::string data;
    char buf[65536];
    bool stopping = false;
    while (requestLength(data) == 0) {
      if (!waitReadable(conn)) {
        stopping = true;
        break;
      }
      ssize_t n = read(conn, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(data);
    }
    if (stopping) {
      close(conn);
      return;
    }
    if (!answer) {  // never answers: hold the connection until stopped
      waitReadable(stop_pipe_[0]);
      close(conn);
      return;
    }
    size_t sent = 0;
    while (sent < answer->size()) {
      ssize_t n = send(conn, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(conn, SHUT_WR);
    // Let the client read everything before the socket goes away.
    while (waitReadable(conn) && read(conn, buf, sizeof buf) > 0) {
    }
    close(conn);
  }
}

}  // namespace ploven::relay::testing
