// The SQLite implementation of Store: one file in WAL mode, one writing
// connection behind a mutex (SQLite admits one writer at a time anyway),
// and a pool of reading connections that never wait for the writer.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/sqlite.h"
#include "server/store.h"

namespace ploven::server {

class SqliteStore : public Store {
 public:
  // With `checkpoints`, a thread of the store moves the write-ahead log
  // into the database in the background, so no request waits for it; the
  // writing connection then never does it itself.
  static Result<std::unique_ptr<SqliteStore>> Open(const std::string& dir,
                                                   bool checkpoints = false);
  ~SqliteStore() override;

  Result<NewToken> AddToken(std::string_view account, std::string_view token_hash) override;
  Result<std::vector<AccountInfo>> ListAccounts() override;
  Result<std::string> RevokeToken(int64_t id) override;
  Result<std::optional<int64_t>> Authenticate(std::string_view token_hash) override;

  Result<std::optional<std::string>> GetKdf(int64_t account) override;
  Result<KdfResult> PutKdf(int64_t account, std::string_view params) override;

  Result<std::vector<SessionRow>> ListSessions(int64_t account) override;
  Result<std::optional<SessionRow>> GetSession(int64_t account, std::string_view id) override;
  Status ReplaceSession(int64_t account, std::string_view id, const SessionWrite& w) override;
  Result<AppendResult> AppendSession(int64_t account, std::string_view id, int64_t base_size,
                                     const SessionWrite& w) override;
  Result<bool> DeleteSession(int64_t account, std::string_view id) override;

 private:
  // A reading connection borrowed from the pool for one call.
  class Lease {
   public:
    Lease(SqliteStore* store, std::unique_ptr<sql::Conn> conn)
        : store_(store), conn_(std::move(conn)) {}
    ~Lease();
    Lease(Lease&&) = default;
    sql::Conn& operator*() { return *conn_; }

   private:
    SqliteStore* store_;
    std::unique_ptr<sql::Conn> conn_;
  };

  SqliteStore(std::string path, std::unique_ptr<sql::Conn> writer)
      : path_(std::move(path)), writer_(std::move(writer)) {}
  Result<Lease> Reader();
  void CheckpointLoop(std::unique_ptr<sql::Conn> conn);
  Status InsertChunks(int64_t session, int64_t first_seq, const std::vector<ChunkIn>& chunks);

  std::string path_;
  std::mutex write_mu_;
  std::unique_ptr<sql::Conn> writer_;
  std::mutex pool_mu_;
  std::vector<std::unique_ptr<sql::Conn>> idle_readers_;

  std::mutex checkpoint_mu_;
  std::condition_variable checkpoint_cv_;
  bool checkpoint_due_ = false;
  bool stopping_ = false;
  std::thread checkpointer_;
};

}  // namespace ploven::server
