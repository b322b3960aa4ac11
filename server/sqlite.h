// A thin RAII layer over the SQLite C interface: connections, prepared
// statements, and transactions that roll back unless committed. Errors carry
// SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/base/error.h"

namespace ploven::server::sql {

class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binds start at 1, as in SQLite.
  Stmt& Bind(int i, int64_t v);
  Stmt& BindText(int i, std::string_view v);
  Stmt& BindBlob(int i, std::string_view v);
  // True while a row is ready; false when done.
  Result<bool> Step();
  // Runs a statement that returns no rows.
  Status Run();
  // Ready for the next use: rows dropped, bindings cleared.
  void Reset();

  int64_t Int(int col) const;
  // Text or blob bytes of the column; valid until the next Step or Reset.
  std::string_view Bytes(int col) const;
  bool IsNull(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Resets a cached statement when the scope ends, so no statement keeps a
// read snapshot open between uses (that would pin the WAL).
class Scope {
 public:
  explicit Scope(Stmt* s) : s_(s) {}
  ~Scope() { s_->Reset(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Stmt* s_;
};

class Conn {
 public:
  // Opens (creating when `create`) the database file with the settings every
  // connection of the store shares: WAL, full sync, a busy time-out.
  static Result<std::unique_ptr<Conn>> Open(const std::string& path, bool create);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  Status Exec(const char* sql);
  // A statement prepared once per connection and kept; the caller resets it
  // (Statement() resets it before handing it out).
  Result<Stmt*> Statement(const char* sql);
  Error LastError() const;
  sqlite3* handle() { return db_; }

 private:
  explicit Conn(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::unordered_map<const char*, std::unique_ptr<Stmt>> cache_;
};

// A transaction that rolls back on destruction unless committed. Writers
// begin IMMEDIATE so they take the write lock before reading what they
// check (a base size, existing parameters).
class Tx {
 public:
  explicit Tx(Conn& conn) : conn_(conn) {}
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  Status Begin(bool write);
  Status Commit();

 private:
  Conn& conn_;
  bool open_ = false;
};

}  // namespace ploven::server::sql
