// Opening the database, the reader pool, accounts, tokens and key
// parameters. Sessions are in sqlite_sessions.cpp.
#include "server/sqlite_store.h"

#include <chrono>
#include <cstdio>

#include "server/sqlite_alloc.h"
#include "server/timestamp.h"

namespace ploven::server {
namespace {

// Chunks hang off their session row, so a replace or delete touches one
// key range and the session id text is stored once. Content comes last in
// its row: reading the sizes never pages in the sealed bytes.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  kdf TEXT);
CREATE TABLE IF NOT EXISTS tokens(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  hash BLOB NOT NULL UNIQUE,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  session_id TEXT NOT NULL,
  meta BLOB NOT NULL,
  content_hash TEXT NOT NULL,
  size INTEGER NOT NULL,
  device TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  chunk_count INTEGER NOT NULL,
  UNIQUE(account_id, session_id));
CREATE INDEX IF NOT EXISTS sessions_by_update ON sessions(account_id, updated_at);
CREATE TABLE IF NOT EXISTS chunks(
  session INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  plain_size INTEGER NOT NULL,
  content BLOB NOT NULL,
  PRIMARY KEY(session, seq));
PRAGMA user_version = 1;
)sql";

// The connection's statement cache keys on the pointer, so each query is always passed as its
// named constant.
constexpr const char* kFindAccount = "SELECT id FROM accounts WHERE name = ?";
constexpr const char* kAddAccount = "INSERT INTO accounts(name, created_at) VALUES(?, ?)";
constexpr const char* kAddToken =
    "INSERT INTO tokens(account_id, hash, created_at) VALUES(?, ?, ?)";
constexpr const char* kListAccounts =
    "SELECT a.name, a.created_at, t.id, t.created_at FROM accounts a "
    "LEFT JOIN tokens t ON t.account_id = a.id ORDER BY a.name, t.id";
constexpr const char* kTokenAccount =
    "SELECT a.name FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.id = ?";
constexpr const char* kDeleteToken = "DELETE FROM tokens WHERE id = ?";
constexpr const char* kAuthenticate = "SELECT account_id FROM tokens WHERE hash = ?";
constexpr const char* kGetKdf = "SELECT kdf FROM accounts WHERE id = ?";
constexpr const char* kSetKdf = "UPDATE accounts SET kdf = ? WHERE id = ?";

}  // namespace

// Same as SqliteStore::Open, returned as the Store base.
Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& dir) {
  auto s = SqliteStore::Open(dir);
  if (!s) return s.error();
  return std::unique_ptr<Store>(std::move(s).value());
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::Open(const std::string& dir, bool checkpoints) {
  // Comes before the first connection opens, as the allocator needs.
  InstallSqliteAllocator();
  std::string path = dir + "/relay.db";
  auto writer = sql::Conn::Open(path, true);
  if (!writer) return writer.error();
  {
    // The schema is created inside a write transaction; each table and index uses IF NOT EXISTS,
    // so on an existing database only user_version is written again.
    sql::Tx tx(**writer);
    if (Status s = tx.Begin(true); !s) return s.error();
    if (Status s = (*writer)->Exec(kSchema); !s) return s.error();
    if (Status s = tx.Commit(); !s) return s.error();
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(path, std::move(writer).value()));
  if (checkpoints) {
    // Opened without create, after the schema commit, so the file is already there; this
    // connection is moved into the checkpoint thread.
    auto conn = sql::Conn::Open(path, false);
    if (!conn) return conn.error();
    // With automatic checkpoints off, commits on the writer never copy the log back themselves;
    // the hook below and the loop take that over.
    if (Status s = store->writer_->Exec("PRAGMA wal_autocheckpoint=0"); !s) return s.error();
    // The writer wakes the checkpointer once the log holds 16 MiB.
    sqlite3_wal_hook(
        store->writer_->handle(),
        [](void* self, sqlite3*, const char*, int frames) {
          // frames is the number of pages in the log; with the 64 KiB pages set in Conn::Open, 256
          // make the 16 MiB. Only the flag is set here, so the commit does not wait on a
          // checkpoint.
          if (frames >= 256) {
            auto* st = static_cast<SqliteStore*>(self);
            std::lock_guard lock(st->checkpoint_mu_);
            st->checkpoint_due_ = true;
            st->checkpoint_cv_.notify_one();
          }
          return SQLITE_OK;
        },
        store.get());
    // Started last, so an earlier failure returns with no thread to join.
    store->checkpointer_ =
        std::thread(&SqliteStore::CheckpointLoop, store.get(), std::move(conn).value());
  }
  return store;
}

SqliteStore::~SqliteStore() {
  // stopping_ is set under the mutex so the loop cannot miss it between its check and its wait;
  // join waits for a checkpoint in progress to end.
  if (checkpointer_.joinable()) {
    {
      std::lock_guard lock(checkpoint_mu_);
      stopping_ = true;
    }
    checkpoint_cv_.notify_one();
    checkpointer_.join();
  }
}

// A passive checkpoint copies what no reader still needs and never blocks
// readers or the writer. Besides the writer's nudges, one runs every few
// seconds so a quiet relay's log does not linger.
void SqliteStore::CheckpointLoop(std::unique_ptr<sql::Conn> conn) {
  // The mutex is released only around the checkpoint: a nudge arriving during one sets
  // checkpoint_due_ and the next wait returns at once. Without nudges wait_for still ends after 5
  // seconds.
  std::unique_lock lock(checkpoint_mu_);
  while (!stopping_) {
    checkpoint_cv_.wait_for(lock, std::chrono::seconds(5),
                            [this] { return checkpoint_due_ || stopping_; });
    if (stopping_) break;
    checkpoint_due_ = false;
    lock.unlock();
    int rc = sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                       nullptr);
    // SQLITE_BUSY is let pass without a message; the next round tries again.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      std::fprintf(stderr, "store error: checkpoint: %s\n", sqlite3_errmsg(conn->handle()));
    }
    lock.lock();
  }
}

SqliteStore::Lease::~Lease() {
  // A moved-from lease holds no connection and returns nothing.
  if (!conn_) return;
  std::lock_guard lock(store_->pool_mu_);
  // The connection goes back to the pool for the next Reader call, still open.
  store_->idle_readers_.push_back(std::move(conn_));
}

Result<SqliteStore::Lease> SqliteStore::Reader() {
  {
    std::lock_guard lock(pool_mu_);
    // The most recently returned connection is reused first.
    if (!idle_readers_.empty()) {
      auto conn = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return Lease(this, std::move(conn));
    }
  }
  // With none idle a new connection is opened, outside pool_mu_ so other callers are not held
  // while it opens; it joins the pool when its lease ends.
  auto conn = sql::Conn::Open(path_, false);
  if (!conn) return conn.error();
  return Lease(this, std::move(conn).value());
}

Result<NewToken> SqliteStore::AddToken(std::string_view account, std::string_view token_hash) {
  std::lock_guard lock(write_mu_);
  sql::Conn& db = *writer_;
  sql::Tx tx(db);
  // The lookup, the account insert and the token insert share one write transaction: a failing
  // token insert, such as a hash already stored, rolls back an account created here too.
  if (Status s = tx.Begin(true); !s) return s.error();
  std::string now = FormatTimestamp(NowMicros());
  NewToken out;
  int64_t account_id = 0;
  {
    auto find = db.Statement(kFindAccount);
    if (!find) return find.error();
    sql::Scope scope(*find);
    auto row = (*find)->BindText(1, account).Step();
    if (!row) return row.error();
    if (*row) account_id = (*find)->Int(0);
  }
  // 0 stands for no row found; the new account gets the same timestamp as the token.
  if (account_id == 0) {
    auto add = db.Statement(kAddAccount);
    if (!add) return add.error();
    if (Status s = (*add)->BindText(1, account).BindText(2, now).Run(); !s) return s.error();
    account_id = sqlite3_last_insert_rowid(db.handle());
    out.account_created = true;
  }
  auto add = db.Statement(kAddToken);
  if (!add) return add.error();
  Status s = (*add)->Bind(1, account_id).BindBlob(2, token_hash).BindText(3, now).Run();
  if (!s) return s.error();
  // The token's rowid is returned as its id, the number RevokeToken takes.
  out.id = sqlite3_last_insert_rowid(db.handle());
  if (Status c = tx.Commit(); !c) return c.error();
  return out;
}

Result<std::vector<AccountInfo>> SqliteStore::ListAccounts() {
  auto lease = Reader();
  if (!lease) return lease.error();
  auto list = (**lease).Statement(kListAccounts);
  if (!list) return list.error();
  sql::Scope scope(*list);
  std::vector<AccountInfo> out;
  while (true) {
    auto row = (*list)->Step();
    if (!row) return row.error();
    if (!*row) break;
    std::string_view name = (*list)->Bytes(0);
    // Rows come ordered by name, one per token, or one with NULL token columns for an account
    // without tokens; a new entry starts when the name changes. Example: a with tokens 3 and 5, b
    // with none gives rows (a,3), (a,5), (b,NULL) and two entries, a with two tokens and b with
    // none.
    if (out.empty() || out.back().name != name) {
      out.push_back({std::string(name), std::string((*list)->Bytes(1)), {}});
    }
    if (!(*list)->IsNull(2)) {
      out.back().tokens.push_back({(*list)->Int(2), std::string((*list)->Bytes(3))});
    }
  }
  return out;
}

Result<std::string> SqliteStore::RevokeToken(int64_t id) {
  std::lock_guard lock(write_mu_);
  sql::Conn& db = *writer_;
  sql::Tx tx(db);
  // The account name is read in the same transaction as the delete, so the name returned belongs
  // to the token removed.
  if (Status s = tx.Begin(true); !s) return s.error();
  std::string account;
  {
    auto find = db.Statement(kTokenAccount);
    if (!find) return find.error();
    sql::Scope scope(*find);
    auto row = (*find)->Bind(1, id).Step();
    if (!row) return row.error();
    if (!*row) return Error("no token with id " + std::to_string(id), Error::Kind::kNotExist);
    account = (*find)->Bytes(0);
  }
  auto del = db.Statement(kDeleteToken);
  if (!del) return del.error();
  if (Status s = (*del)->Bind(1, id).Run(); !s) return s.error();
  if (Status s = tx.Commit(); !s) return s.error();
  return account;
}

Result<std::optional<int64_t>> SqliteStore::Authenticate(std::string_view token_hash) {
  auto lease = Reader();
  if (!lease) return lease.error();
  auto find = (**lease).Statement(kAuthenticate);
  if (!find) return find.error();
  sql::Scope scope(*find);
  auto row = (*find)->BindBlob(1, token_hash).Step();
  if (!row) return row.error();
  // An unknown hash is an empty optional, not an error.
  if (!*row) return std::optional<int64_t>();
  return std::optional<int64_t>((*find)->Int(0));
}

Result<std::optional<std::string>> SqliteStore::GetKdf(int64_t account) {
  auto lease = Reader();
  if (!lease) return lease.error();
  auto get = (**lease).Statement(kGetKdf);
  if (!get) return get.error();
  sql::Scope scope(*get);
  auto row = (*get)->Bind(1, account).Step();
  if (!row) return row.error();
  // No such account and an account without parameters both give an empty optional.
  if (!*row || (*get)->IsNull(0)) return std::optional<std::string>();
  return std::optional<std::string>(std::string((*get)->Bytes(0)));
}

Result<KdfResult> SqliteStore::PutKdf(int64_t account, std::string_view params) {
  std::lock_guard lock(write_mu_);
  sql::Conn& db = *writer_;
  sql::Tx tx(db);
  // Parameters are set once: reading the current value and writing it share one IMMEDIATE
  // transaction, so two first writes cannot both see NULL.
  if (Status s = tx.Begin(true); !s) return s.error();
  {
    auto get = db.Statement(kGetKdf);
    if (!get) return get.error();
    sql::Scope scope(*get);
    auto row = (*get)->Bind(1, account).Step();
    if (!row) return row.error();
    if (!*row) return Error("no such account");
    if (!(*get)->IsNull(0)) {
      // The same bytes again is kUnchanged; anything else is kConflict and nothing is written.
      return (*get)->Bytes(0) == params ? KdfResult::kUnchanged : KdfResult::kConflict;
    }
  }
  auto set = db.Statement(kSetKdf);
  if (!set) return set.error();
  if (Status s = (*set)->BindText(1, params).Bind(2, account).Run(); !s) return s.error();
  if (Status s = tx.Commit(); !s) return s.error();
  return KdfResult::kStored;
}

}  // namespace ploven::server
