// Where the relay keeps accounts, tokens, key parameters and sessions. The
// HTTP layer talks only to this interface; SQLite is the embedded default
// (OpenSqliteStore). Every method is safe to call from many threads, and
// every write is one transaction: it happens whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace ploven::server {

// One sealed chunk as received; `content` is its raw JSON text.
struct ChunkIn {
  std::string_view content;
  int64_t plain_size = 0;
};

// The stored part of a replace or append body. Views point into the
// request body, which outlives the call.
struct SessionWrite {
  std::string_view meta;  // raw JSON text, kept byte for byte
  std::string content_hash;
  int64_t size = 0;
  std::string device;
  std::vector<ChunkIn> chunks;
};

struct ChunkRow {
  int64_t seq = 0;
  std::string content;  // raw JSON text
  int64_t plain_size = 0;
};

struct SessionRow {
  std::string session_id;
  std::string meta;  // raw JSON text
  std::string content_hash;
  int64_t size = 0;
  std::string device;
  std::string created_at;
  std::string updated_at;
  int64_t chunk_count = 0;
  std::vector<ChunkRow> chunks;  // filled only by GetSession
};

// Outcome of an append: accepted with the new size, or refused with the
// size the session holds (0 when there is no such session).
struct AppendResult {
  bool accepted = false;
  int64_t size = 0;
};

enum class KdfResult { kStored, kUnchanged, kConflict };

struct TokenInfo {
  int64_t id = 0;
  std::string created_at;
};

struct AccountInfo {
  std::string name;
  std::string created_at;
  std::vector<TokenInfo> tokens;
};

struct NewToken {
  int64_t id = 0;
  bool account_created = false;
};

class Store {
 public:
  virtual ~Store() = default;

  // ---- Accounts and tokens; only hashes of tokens reach the store.
  // Adds a token to the account, creating the account when it is new.
  virtual Result<NewToken> AddToken(std::string_view account, std::string_view token_hash) = 0;
  virtual Result<std::vector<AccountInfo>> ListAccounts() = 0;
  // Returns the account name of the removed token; an unknown id gives an
  // error of kind kNotExist.
  virtual Result<std::string> RevokeToken(int64_t id) = 0;
  // The account id of a token hash, or nullopt when no token has it.
  virtual Result<std::optional<int64_t>> Authenticate(std::string_view token_hash) = 0;

  // ---- Key-derivation parameters, kept as canonical JSON text.
  virtual Result<std::optional<std::string>> GetKdf(int64_t account) = 0;
  // Stores the parameters unless different ones are already there.
  virtual Result<KdfResult> PutKdf(int64_t account, std::string_view params) = 0;

  // ---- Sessions of one account.
  // All rows without chunks, most recently updated first.
  virtual Result<std::vector<SessionRow>> ListSessions(int64_t account) = 0;
  // One row with its chunks in ascending seq, or nullopt.
  virtual Result<std::optional<SessionRow>> GetSession(int64_t account, std::string_view id) = 0;
  // The session becomes exactly `w`, created when new.
  virtual Status ReplaceSession(int64_t account, std::string_view id, const SessionWrite& w) = 0;
  // Adds w's chunks after the stored ones and takes w's fields, only when
  // the stored size equals `base_size`.
  virtual Result<AppendResult> AppendSession(int64_t account, std::string_view id,
                                             int64_t base_size, const SessionWrite& w) = 0;
  // False when there was no such session.
  virtual Result<bool> DeleteSession(int64_t account, std::string_view id) = 0;
};

// The SQLite store in `dir`/relay.db, created on first use.
Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& dir);

}  // namespace ploven::server
