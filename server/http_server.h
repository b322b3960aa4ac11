// The relay on cpp-httplib: connection settings for many devices polling
// over kept-alive connections, routing on the raw target, bodies streamed
// in under a size limit, one access-log line per request.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "server/api.h"

namespace httplib {
class Server;
}

namespace ploven::server {

struct HttpOptions {
  size_t max_body = size_t{1} << 30;
  // Worker threads. Each open keep-alive connection holds one while it
  // lives, so this bounds the clients served at the same time.
  int threads = 64;
};

class HttpServer {
 public:
  HttpServer(Api& api, HttpOptions opts);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; "listen HOST:PORT: <reason>" on failure.
  Status Bind(const std::string& host, int port);
  // Serves until Stop(); requests in flight are finished first.
  Status Serve();
  // Safe from any thread.
  void Stop();

 private:
  std::unique_ptr<httplib::Server> svr_;
};

}  // namespace ploven::server
