// The relay's endpoints, independent of the HTTP library: a routed request
// in, a reply out. Authorization comes first and separately, so the HTTP
// layer can refuse a request before reading its body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "server/list_cache.h"
#include "server/route.h"
#include "server/store.h"

namespace ploven::server {

struct Reply {
  int status = 200;
  std::shared_ptr<const std::string> body;  // null: no body
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// A reply with the body {"detail": detail}.
Reply DetailReply(int status, std::string_view detail);

struct ApiOptions {
  std::string version;        // reported by /api/health
  std::string downloads_dir;  // "" serves no downloads
};

class Api {
 public:
  Api(Store& store, ApiOptions opts) : store_(store), opts_(std::move(opts)) {}

  // For a route that needs a token: the account of the bearer token in the
  // Authorization header value, or the 401 (or 500) reply to send.
  std::variant<int64_t, Reply> Authorize(const Route& route, std::string_view authorization);
  // Serves an authorized route; `body` is the request body for routes that
  // take one, with `readable` bytes readable from its start (see body.h).
  Reply Handle(const Route& route, int64_t account, std::string_view body, size_t readable);

 private:
  Reply PutKdf(int64_t account, std::string_view body, size_t readable);
  Reply List(int64_t account);
  Reply Replace(int64_t account, const std::string& id, std::string_view body, size_t readable);
  Reply Append(int64_t account, const std::string& id, std::string_view body, size_t readable);

  Store& store_;
  ApiOptions opts_;
  ListCache list_cache_;
};

}  // namespace ploven::server
