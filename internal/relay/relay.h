// The client of the relay server: one method per endpoint of its HTTP JSON
// API, each making exactly one request. No retries, caching or logging; the
// caller decides what a failure means.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/crypto/crypto.h"
#include "internal/json/json.h"

namespace ploven::relay {

// ---- Records sent ------------------------------------------------------

// One sealed piece of transcript bytes.
struct ChunkIn {
  crypto::Blob Content;
  int64_t PlainSize = 0;  // plaintext bytes sealed in Content
};

// Body of a full upload. An empty Device is left out of the JSON.
struct ReplaceBody {
  crypto::Blob Meta;        // sealed session summary
  std::string ContentHash;  // SHA-256 of the whole transcript, lower-case hex
  int64_t Size = 0;         // byte length of the whole transcript
  std::string Device;
  std::vector<ChunkIn> Chunks;  // in content order
};

// Body of an incremental upload: the members of ReplaceBody at top level,
// then "base_size".
struct AppendBody : ReplaceBody {
  int64_t BaseSize = 0;  // size the relay must hold for the append to apply
};

// ---- Records received ---------------------------------------------------

// One stored chunk. Content is kept as the raw JSON the relay sent (a Blob
// object or a string holding one), byte for byte.
struct ChunkRow {
  int64_t Seq = 0;  // ascending Seq is content order
  std::string Content;
  int64_t PlainSize = 0;
};

// One stored session. Meta is raw JSON like ChunkRow::Content; Chunks is
// filled only by GetSession.
struct SessionRow {
  std::string SessionID;
  std::string Meta;
  std::string ContentHash;
  int64_t Size = 0;
  std::string Device;
  std::string UpdatedAt;
  std::string CreatedAt;
  int64_t ChunkCount = 0;
  std::vector<ChunkRow> Chunks;
};

// Outcome of GetKDF: no Params with Status 404 means the relay holds none.
struct KdfAnswer {
  std::optional<crypto::KdfParams> Params;
  long Status = 0;
};

// Outcome of AppendSession: accepted with the relay's new size, or refused
// (409) with the size the relay holds. Size is 0 when the answer did not
// decode.
struct AppendAnswer {
  bool Accepted = false;
  int64_t Size = 0;
};

// ---- Client -------------------------------------------------------------

// Every request, reading the answer included, must finish within this.
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};

// An answer as received: the status code, the status text from the status
// line ("500 Internal Server Error") and the whole body.
struct Answer {
  long status = 0;
  std::string status_text;
  std::string body;
};

class Client {
 public:
  // `base` loses every trailing "/". The time-out is a parameter only so
  // tests need not wait two minutes for a server that never answers.
  Client(std::string_view base, std::string token,
         std::chrono::milliseconds timeout = kRequestTimeout);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& base() const { return base_; }

  // GET /api/health: the answer object (null when the relay sent null).
  Result<json::Value> Health();
  // GET /api/kdf: the stored key-derivation parameters, or none with 404.
  Result<KdfAnswer> GetKDF();
  // PUT /api/kdf.
  Status PutKDF(const crypto::KdfParams& params);
  // GET /api/sessions: every stored session in the relay's order.
  Result<std::vector<SessionRow>> ListSessions();
  // GET /api/sessions/<id>, with the chunks.
  Result<SessionRow> GetSession(std::string_view id);
  // PUT /api/sessions/<id>.
  Status ReplaceSession(std::string_view id, const ReplaceBody& body);
  // POST /api/sessions/<id>/append; a 409 is a refusal, not an error.
  Result<AppendAnswer> AppendSession(std::string_view id, const AppendBody& body);
  // DELETE /api/sessions/<id>.
  Status DeleteSession(std::string_view id);

 private:
  struct Transport;

  // One request: `base_` + `path`, the bearer token, and the JSON body if
  // any. Any status comes back as an answer; only a failure to send or
  // receive is an error.
  Result<Answer> doRequest(std::string_view method, std::string_view path,
                           const std::optional<std::string>& body);

  std::string base_;
  std::string token_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<Transport> hc_;
};

// A client for the relay at `base` (trailing "/" removed) sending `token`,
// with the 120-second time-out per request.
Client New(std::string_view base, std::string token);

}  // namespace ploven::relay
