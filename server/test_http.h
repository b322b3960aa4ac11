// Helpers for the server tests: an HTTP client bound to one relay and
// token, raw exchanges for requests no well-behaved client sends, and
// builders for request bodies.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

#include "internal/json/json.h"
#include "testing/relay_fixture.h"

namespace ploven::server::test {

struct Answer {
  int status = 0;  // 0 when the request failed in transport
  std::string body;
  httplib::Headers headers;

  std::string Header(const std::string& key) const {
    auto it = headers.find(key);
    return it == headers.end() ? "" : it->second;
  }
  json::Value Json() const {
    auto v = json::Decode(body);
    return v ? std::move(v).value() : json::Value();
  }
};

class Http {
 public:
  Http(const std::string& url, const std::string& token) : cli_(url) {
    cli_.set_url_encode(false);  // paths go out exactly as the test writes them
    cli_.set_keep_alive(true);
    cli_.set_read_timeout(60, 0);
    cli_.set_write_timeout(60, 0);
    if (!token.empty()) cli_.set_bearer_token_auth(token);
  }

  Answer Get(const std::string& path) { return From(cli_.Get(path)); }
  Answer Delete(const std::string& path) { return From(cli_.Delete(path)); }
  Answer Put(const std::string& path, const std::string& body) {
    return From(cli_.Put(path, body, "application/json"));
  }
  Answer Post(const std::string& path, const std::string& body) {
    return From(cli_.Post(path, body, "application/json"));
  }
  httplib::Client& client() { return cli_; }

 private:
  static Answer From(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    return a;
  }
  httplib::Client cli_;
};

using ploven::testing::RawExchange;

// The status code of a raw answer, 0 when there is none.
inline int RawStatus(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// A 64-digit content hash made of one repeated hex digit.
inline std::string Hash(char digit) { return std::string(64, digit); }

// A sealed-blob-shaped object; the relay never opens it.
inline std::string Blob(const std::string& n, const std::string& c) {
  return "{\"n\":\"" + n + "\",\"c\":\"" + c + "\"}";
}

struct Chunk {
  std::string content;  // raw JSON
  int64_t plain_size;
};

inline std::string ChunksJson(const std::vector<Chunk>& chunks) {
  std::string out = "[";
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"content\":" + chunks[i].content +
           ",\"plain_size\":" + std::to_string(chunks[i].plain_size) + "}";
  }
  return out + "]";
}

// A replace body the way the client writes it (device left out when empty).
inline std::string ReplaceJson(const std::string& meta, const std::string& hash, int64_t size,
                               const std::string& device, const std::vector<Chunk>& chunks) {
  std::string out =
      "{\"meta\":" + meta + ",\"content_hash\":\"" + hash + "\",\"size\":" + std::to_string(size);
  if (!device.empty()) out += ",\"device\":\"" + device + "\"";
  return out + ",\"chunks\":" + ChunksJson(chunks) + "}";
}

inline std::string AppendJson(const std::string& meta, const std::string& hash, int64_t size,
                              const std::string& device, const std::vector<Chunk>& chunks,
                              int64_t base_size) {
  std::string out = ReplaceJson(meta, hash, size, device, chunks);
  out.pop_back();
  return out + ",\"base_size\":" + std::to_string(base_size) + "}";
}

}  // namespace ploven::server::test
