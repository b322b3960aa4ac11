// A loopback HTTP server for tests that need answers no real relay gives
// (a 500 with a body, a 409 that is not JSON, a server that never answers)
// and that look at the raw bytes of a request. POSIX sockets; tests only.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ploven::relay::testing {

class ScriptedServer {
 public:
  // Serves one connection per entry of `answers`, in order: reads one whole
  // request, records its bytes, writes the entry's bytes unchanged and
  // closes. An entry of nullopt never answers: the connection stays open
  // until the server is destroyed.
  explicit ScriptedServer(std::vector<std::optional<std::string>> answers);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:PORT".
  const std::string& url() const { return url_; }
  // The raw requests received so far, in order.
  std::vector<std::string> requests();

 private:
  void serve(std::vector<std::optional<std::string>> answers);
  // Waits until `fd` is readable; false when the server is stopping.
  bool waitReadable(int fd);

  std::string url_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A full HTTP/1.1 answer with Content-Length and Connection: close.
std::string HttpAnswer(int status, std::string_view reason, std::string_view body);

}  // namespace ploven::relay::testing
