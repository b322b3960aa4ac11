#include "server/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ploven::server {
namespace {

// Each connection is served start to end by one worker thread.
thread_local bool close_after_answer = false;
thread_local std::chrono::steady_clock::time_point request_start;

// 1 ready, 0 time-out, -1 error or hang-up without data.
int Wait(int fd, short events, int millis) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, millis);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return r;
  if ((p.revents & events) != 0) return 1;
  return -1;
}

int Millis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
               : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

// A socket as the library's parser wants it: reads buffered (the parser
// reads request lines a byte at a time), both directions with time-outs.
class SocketStream : public httplib::Stream {
 public:
  SocketStream(int fd, int read_ms, int write_ms)
      : fd_(fd), read_ms_(read_ms), write_ms_(write_ms) {}

  bool is_readable() const override { return begin_ < end_ || Wait(fd_, POLLIN, read_ms_) > 0; }
  bool is_writable() const override { return Wait(fd_, POLLOUT, write_ms_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (Wait(fd_, POLLIN, read_ms_) <= 0) return -1;
      if (size >= sizeof buf_) return Recv(ptr, size);  // large reads skip the buffer
      ssize_t n = Recv(buf_, sizeof buf_);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buf_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

  bool has_buffered() const { return begin_ < end_; }

 private:
  ssize_t Recv(char* ptr, size_t size) {
    ssize_t n;
    do {
      n = recv(fd_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  int fd_;
  int read_ms_, write_ms_;
  char buf_[16384];
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

void CloseConnectionAfterAnswer() { close_after_answer = true; }

std::chrono::steady_clock::time_point RequestStart() { return request_start; }

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  // Answers are small and clients wait for each: send them at once.
  int one = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SocketStream strm(sock, Millis(read_timeout_sec_, read_timeout_usec_),
                    Millis(write_timeout_sec_, write_timeout_usec_));
  bool ret = false;
  for (size_t count = keep_alive_max_count_; count > 0; --count) {
    // Wait for the next request in short steps, so a shutdown is noticed.
    auto idle_since = std::chrono::steady_clock::now();
    bool ready = strm.has_buffered();
    while (!ready && svr_sock_ != INVALID_SOCKET) {
      int r = Wait(sock, POLLIN, 100);
      if (r < 0) break;
      ready = r > 0;
      if (!ready && std::chrono::steady_clock::now() - idle_since >
                        std::chrono::seconds(keep_alive_timeout_sec_)) {
        break;
      }
    }
    // During a shutdown a request that has already arrived is still
    // answered, as the connection's last.
    bool stopping = svr_sock_ == INVALID_SOCKET;
    if (!ready && stopping) ready = Wait(sock, POLLIN, 0) > 0;
    if (!ready) break;
    request_start = std::chrono::steady_clock::now();
    close_after_answer = false;
    bool connection_closed = false;
    ret = process_request(strm, count == 1 || stopping, connection_closed, nullptr);
    if (!ret || connection_closed || close_after_answer || stopping) break;
  }
  // Closing with unread request bytes makes the kernel send a reset, which
  // can destroy the answer before the client reads it; so stop sending,
  // then read and drop what is still coming, within limits.
  shutdown(sock, SHUT_WR);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  char sink[16384];
  for (size_t drained = 0; drained < (size_t{16} << 20);) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Wait(sock, POLLIN, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = recv(sock, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
  close(sock);
  return ret;
}

}  // namespace ploven::server
