#include "server/http_server.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "server/access_log.h"
#include "server/body_buffer.h"
#include "server/connection.h"
#include "server/route.h"

namespace ploven::server {
namespace {

bool HasBody(const httplib::Request& req) {
  return req.get_header_value<uint64_t>("Content-Length") > 0 ||
         req.has_header("Transfer-Encoding");
}

void Send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  if (!reply.body) return;
  if (reply.body->empty()) {
    res.set_content("", reply.content_type);
    return;
  }
  // Sent straight from the shared buffer: a cached list answer is never
  // copied per request, and (having a fixed length) never compressed.
  std::shared_ptr<const std::string> body = reply.body;
  res.set_content_provider(body->size(), reply.content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

// A body we leave unread would be taken for the next request on the
// connection, so such a connection ends with this answer.
void SendAndClose(httplib::Response& res, const Reply& reply) {
  Send(res, reply);
  res.set_header("Connection", "close");
  CloseConnectionAfterAnswer();
}

std::string_view StatusDetail(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "request body too large";
    case 414:
      return "request target too long";
    case 500:
      return "internal error";
    default:
      return "request failed";
  }
}

}  // namespace

HttpServer::HttpServer(Api& api, HttpOptions opts) : svr_(std::make_unique<ConnectionServer>()) {
  httplib::Server& svr = *svr_;
  int threads = opts.threads;
  svr.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // Without TCP_NODELAY, Nagle's algorithm and delayed ACKs add ~40 ms to
  // each small answer on a reused connection (ConnectionServer sets it on
  // every accepted socket as well).
  svr.set_tcp_nodelay(true);
  // The library's default adds SO_REUSEPORT, which lets a second relay bind
  // the same port and silently share its traffic. SO_REUSEADDR alone still
  // allows a restart while old connections linger in TIME_WAIT.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Devices poll over one connection; don't make them reconnect every few
  // requests.
  svr.set_keep_alive_max_count(100000);
  svr.set_keep_alive_timeout(5);
  svr.set_payload_max_length(opts.max_body);

  size_t max_body = opts.max_body;
  auto handle = [&api, max_body](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader* reader) {
    auto routed = Resolve(req.method, req.target);
    if (auto* no = std::get_if<NoRoute>(&routed)) {
      Reply r = DetailReply(no->status, no->detail);
      if (!no->allow.empty()) r.headers.emplace_back("Allow", no->allow);
      return reader && HasBody(req) ? SendAndClose(res, r) : Send(res, r);
    }
    const Route& route = std::get<Route>(routed);
    auto auth = api.Authorize(route, req.get_header_value("Authorization"));
    if (auto* refused = std::get_if<Reply>(&auth)) {
      return reader && HasBody(req) ? SendAndClose(res, *refused) : Send(res, *refused);
    }
    int64_t account = std::get<int64_t>(auth);
    if (!TakesBody(route.op) || reader == nullptr) {
      Reply r = api.Handle(route, account, req.body, req.body.size());
      return reader && HasBody(req) ? SendAndClose(res, r) : Send(res, r);
    }
    uint64_t declared = req.get_header_value<uint64_t>("Content-Length");
    if (declared > max_body) {
      return SendAndClose(
          res, DetailReply(413, "request body exceeds " + std::to_string(max_body) + " bytes"));
    }
    // Streamed into one buffer sized up front: reading a large body through
    // the library's default path costs several times as much.
    BodyBuffer body;
    bool too_big = false;
    bool ok = body.Reserve(declared) && (*reader)([&](const char* data, size_t n) {
                if (n > max_body - body.size()) {
                  too_big = true;
                  return false;
                }
                return body.Append(data, n);
              });
    if (too_big) {
      return SendAndClose(
          res, DetailReply(413, "request body exceeds " + std::to_string(max_body) + " bytes"));
    }
    if (!ok) return SendAndClose(res, DetailReply(400, "could not read the request body"));
    Send(res, api.Handle(route, account, body.view(), body.readable()));
  };

  // Every path goes to the one router above, which works on the raw target
  // (the library's own path is already percent-decoded). [\s\S] also
  // matches a decoded newline.
  const char* any = "[\\s\\S]*";
  svr.Get(any, [handle](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, nullptr);
  });
  svr.Delete(any, [handle](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, nullptr);
  });
  svr.Options(any, [handle](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, nullptr);
  });
  auto with_reader = [handle](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { handle(req, res, &reader); };
  svr.Put(any, with_reader);
  svr.Post(any, with_reader);
  svr.Patch(any, with_reader);

  // Answers the library makes itself (malformed requests, limits) get the
  // same JSON error body as ours.
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty() && !res.has_header("Content-Type")) {
      // After a request the parser could not take, the rest of the
      // connection's bytes cannot be trusted to start a request.
      CloseConnectionAfterAnswer();
      res.set_content(DetailReply(res.status, StatusDetail(res.status)).body->c_str(),
                      "application/json");
    }
  });
  svr.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Send(res, DetailReply(500, "internal error"));
      });

  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    double millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - RequestStart())
            .count();
    size_t bytes = res.body.size();
    if (bytes == 0 && res.has_header("Content-Length")) {
      bytes = res.get_header_value<uint64_t>("Content-Length");
    }
    if (req.method == "HEAD") bytes = 0;
    std::string line = AccessLine(req.method, req.target, res.status, bytes, millis);
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
}

HttpServer::~HttpServer() = default;

Status HttpServer::Bind(const std::string& host, int port) {
  errno = 0;
  if (!svr_->bind_to_port(host, port)) {
    std::string reason = errno != 0 ? std::strerror(errno) : "cannot bind";
    for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Error("listen " + host + ":" + std::to_string(port) + ": " + reason);
  }
  return Ok();
}

Status HttpServer::Serve() {
  if (!svr_->listen_after_bind()) return Error("server stopped with an error");
  return Ok();
}

void HttpServer::Stop() { svr_->stop(); }

}  // namespace ploven::server
