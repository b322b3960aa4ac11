#include "server/sqlite.h"

namespace ploven::server::sql {

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::Bind(int i, int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}

Stmt& Stmt::BindText(int i, std::string_view v) {
  sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Stmt& Stmt::BindBlob(int i, std::string_view v) {
  // A zero-length blob needs a non-null pointer or SQLite stores NULL.
  sqlite3_bind_blob64(stmt_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC);
  return *this;
}

Result<bool> Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Error(std::string("database: ") + sqlite3_errmsg(db_));
}

Status Stmt::Run() {
  Result<bool> r = Step();
  Reset();
  if (!r) return r.error();
  return Ok();
}

void Stmt::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string_view Stmt::Bytes(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  if (p == nullptr || n <= 0) return {};
  return std::string_view(static_cast<const char*>(p), static_cast<size_t>(n));
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Result<std::unique_ptr<Conn>> Conn::Open(const std::string& path, bool create) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Error("open database " + path + ": " + msg);
  }
  std::unique_ptr<Conn> conn(new Conn(db));
  sqlite3_busy_timeout(db, 10000);
  // WAL lets readers work while one writer commits. With synchronous=NORMAL
  // a commit writes the log but does not wait for the disk: an
  // acknowledged write is in the operating system's hands and survives the
  // process being killed (kill -9, a crash); only a power cut or kernel
  // crash can lose the last commits before a checkpoint, and even then the
  // database stays consistent (every log frame is checksummed). FULL would
  // sync at every commit, which on ordinary disks makes a 70 MB upload take
  // longer than a second. Large pages keep big chunks in few pages.
  const char* setup =
      "PRAGMA page_size=65536;"
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "PRAGMA foreign_keys=ON;";
  if (Status s = conn->Exec(setup); !s)
    return Error("open database " + path + ": " + s.error().message());
  return conn;
}

Conn::~Conn() {
  cache_.clear();  // statements first: close fails while any is alive
  sqlite3_close(db_);
}

Status Conn::Exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    Error err(std::string("database: ") + (msg ? msg : sqlite3_errmsg(db_)));
    sqlite3_free(msg);
    return err;
  }
  return Ok();
}

Result<Stmt*> Conn::Statement(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    it->second->Reset();
    return it->second.get();
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    return LastError();
  }
  auto& slot = cache_[sql];
  slot = std::make_unique<Stmt>(db_, stmt);
  return slot.get();
}

Error Conn::LastError() const { return Error(std::string("database: ") + sqlite3_errmsg(db_)); }

Tx::~Tx() {
  if (open_) (void)conn_.Exec("ROLLBACK");
}

Status Tx::Begin(bool write) {
  if (Status s = conn_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); !s) return s;
  open_ = true;
  return Ok();
}

Status Tx::Commit() {
  if (Status s = conn_.Exec("COMMIT"); !s) return s;
  open_ = false;
  return Ok();
}

}  // namespace ploven::server::sql
