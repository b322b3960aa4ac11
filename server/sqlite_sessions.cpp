// Sessions and their chunks in the SQLite store. Each write is one
// IMMEDIATE transaction on the single writing connection: it reads what it
// checks and writes what it changes under the same lock, and a crash at any
// point leaves the session as before or as after, never mixed.
#include <algorithm>

#include "server/sqlite_store.h"
#include "server/timestamp.h"

namespace ploven::server {
namespace {

constexpr const char* kListSessions =
    "SELECT session_id, meta, content_hash, size, device, created_at, updated_at, chunk_count "
    "FROM sessions WHERE account_id = ? ORDER BY updated_at DESC, session_id";
constexpr const char* kGetSession =
    "SELECT session_id, meta, content_hash, size, device, created_at, updated_at, chunk_count, "
    "id FROM sessions WHERE account_id = ? AND session_id = ?";
constexpr const char* kGetChunks =
    "SELECT seq, content, plain_size FROM chunks WHERE session = ? ORDER BY seq";
constexpr const char* kFindSession =
    "SELECT id, size, updated_at, chunk_count FROM sessions "
    "WHERE account_id = ? AND session_id = ?";
constexpr const char* kInsertSession =
    "INSERT INTO sessions(account_id, session_id, meta, content_hash, size, device, "
    "created_at, updated_at, chunk_count) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdateSession =
    "UPDATE sessions SET meta = ?, content_hash = ?, size = ?, device = ?, updated_at = ?, "
    "chunk_count = ? WHERE id = ?";
constexpr const char* kClearChunks = "DELETE FROM chunks WHERE session = ?";
constexpr const char* kInsertChunk =
    "INSERT INTO chunks(session, seq, plain_size, content) VALUES(?, ?, ?, ?)";
constexpr const char* kDeleteSession =
    "DELETE FROM sessions WHERE account_id = ? AND session_id = ?";

// Fills the row fields shared by the list and the single fetch.
void ReadRow(const sql::Stmt& st, SessionRow& row) {
  row.session_id = st.Bytes(0);
  row.meta = st.Bytes(1);
  row.content_hash = st.Bytes(2);
  row.size = st.Int(3);
  row.device = st.Bytes(4);
  row.created_at = st.Bytes(5);
  row.updated_at = st.Bytes(6);
  row.chunk_count = st.Int(7);
}

// The stored session a write is about to change.
struct Existing {
  int64_t id = 0;
  int64_t size = 0;
  int64_t updated_micros = 0;
  int64_t chunk_count = 0;
};

Result<std::optional<Existing>> Find(sql::Conn& db, int64_t account, std::string_view id) {
  auto find = db.Statement(kFindSession);
  if (!find) return find.error();
  sql::Scope scope(*find);
  auto row = (*find)->Bind(1, account).BindText(2, id).Step();
  if (!row) return row.error();
  if (!*row) return std::optional<Existing>();
  const sql::Stmt& st = **find;
  return std::optional<Existing>(
      Existing{st.Int(0), st.Int(1), ParseTimestamp(st.Bytes(2)), st.Int(3)});
}

// updated_at must rise on every accepted write, even when the clock stands
// still or steps back.
std::string NextUpdate(const std::optional<Existing>& old) {
  int64_t now = NowMicros();
  if (old) now = std::max(now, old->updated_micros + 1);
  return FormatTimestamp(now);
}

}  // namespace

Result<std::vector<SessionRow>> SqliteStore::ListSessions(int64_t account) {
  auto lease = Reader();
  if (!lease) return lease.error();
  auto list = (**lease).Statement(kListSessions);
  if (!list) return list.error();
  sql::Scope scope(*list);
  (*list)->Bind(1, account);
  std::vector<SessionRow> out;
  while (true) {
    auto row = (*list)->Step();
    if (!row) return row.error();
    if (!*row) break;
    ReadRow(**list, out.emplace_back());
  }
  return out;
}

Result<std::optional<SessionRow>> SqliteStore::GetSession(int64_t account, std::string_view id) {
  auto lease = Reader();
  if (!lease) return lease.error();
  sql::Conn& db = **lease;
  // One read transaction: the row and its chunks come from the same state.
  sql::Tx tx(db);
  if (Status s = tx.Begin(false); !s) return s.error();
  SessionRow out;
  int64_t key = 0;
  {
    auto get = db.Statement(kGetSession);
    if (!get) return get.error();
    sql::Scope scope(*get);
    auto row = (*get)->Bind(1, account).BindText(2, id).Step();
    if (!row) return row.error();
    if (!*row) return std::optional<SessionRow>();
    ReadRow(**get, out);
    key = (*get)->Int(8);
  }
  auto chunks = db.Statement(kGetChunks);
  if (!chunks) return chunks.error();
  sql::Scope scope(*chunks);
  (*chunks)->Bind(1, key);
  while (true) {
    auto row = (*chunks)->Step();
    if (!row) return row.error();
    if (!*row) break;
    const sql::Stmt& st = **chunks;
    out.chunks.push_back({st.Int(0), std::string(st.Bytes(1)), st.Int(2)});
  }
  if (Status s = tx.Commit(); !s) return s.error();
  return std::optional<SessionRow>(std::move(out));
}

Status SqliteStore::InsertChunks(int64_t session, int64_t first_seq,
                                 const std::vector<ChunkIn>& chunks) {
  auto insert = writer_->Statement(kInsertChunk);
  if (!insert) return insert.error();
  for (size_t i = 0; i < chunks.size(); ++i) {
    (*insert)->Bind(1, session).Bind(2, first_seq + static_cast<int64_t>(i));
    (*insert)->Bind(3, chunks[i].plain_size).BindBlob(4, chunks[i].content);
    if (Status s = (*insert)->Run(); !s) return s;
  }
  return Ok();
}

Status SqliteStore::ReplaceSession(int64_t account, std::string_view id, const SessionWrite& w) {
  std::lock_guard lock(write_mu_);
  sql::Conn& db = *writer_;
  sql::Tx tx(db);
  if (Status s = tx.Begin(true); !s) return s;
  auto old = Find(db, account, id);
  if (!old) return old.error();
  std::string now = NextUpdate(*old);
  auto count = static_cast<int64_t>(w.chunks.size());
  int64_t key = 0;
  if (*old) {
    key = (*old)->id;
    auto update = db.Statement(kUpdateSession);
    if (!update) return update.error();
    (*update)->BindBlob(1, w.meta).BindText(2, w.content_hash).Bind(3, w.size);
    (*update)->BindText(4, w.device).BindText(5, now).Bind(6, count).Bind(7, key);
    if (Status s = (*update)->Run(); !s) return s;
    auto clear = db.Statement(kClearChunks);
    if (!clear) return clear.error();
    if (Status s = (*clear)->Bind(1, key).Run(); !s) return s;
  } else {
    auto insert = db.Statement(kInsertSession);
    if (!insert) return insert.error();
    (*insert)->Bind(1, account).BindText(2, id).BindBlob(3, w.meta).BindText(4, w.content_hash);
    (*insert)->Bind(5, w.size).BindText(6, w.device).BindText(7, now).BindText(8, now);
    (*insert)->Bind(9, count);
    if (Status s = (*insert)->Run(); !s) return s;
    key = sqlite3_last_insert_rowid(db.handle());
  }
  if (Status s = InsertChunks(key, 0, w.chunks); !s) return s;
  return tx.Commit();
}

Result<AppendResult> SqliteStore::AppendSession(int64_t account, std::string_view id,
                                                int64_t base_size, const SessionWrite& w) {
  std::lock_guard lock(write_mu_);
  sql::Conn& db = *writer_;
  sql::Tx tx(db);
  if (Status s = tx.Begin(true); !s) return s.error();
  auto old = Find(db, account, id);
  if (!old) return old.error();
  // Without a stored session there is nothing to append to; the client
  // then uploads the whole transcript.
  if (!*old) return AppendResult{false, 0};
  if ((*old)->size != base_size) return AppendResult{false, (*old)->size};
  const Existing& e = **old;
  std::string now = NextUpdate(*old);  // bound without a copy: must outlive Run()
  auto update = db.Statement(kUpdateSession);
  if (!update) return update.error();
  (*update)->BindBlob(1, w.meta).BindText(2, w.content_hash).Bind(3, w.size);
  (*update)->BindText(4, w.device).BindText(5, now);
  (*update)->Bind(6, e.chunk_count + static_cast<int64_t>(w.chunks.size())).Bind(7, e.id);
  if (Status s = (*update)->Run(); !s) return s.error();
  // Chunks are only ever added at the end or all replaced, so seq values
  // 0..chunk_count-1 are in use and the next one is chunk_count.
  if (Status s = InsertChunks(e.id, e.chunk_count, w.chunks); !s) return s.error();
  if (Status s = tx.Commit(); !s) return s.error();
  return AppendResult{true, w.size};
}

Result<bool> SqliteStore::DeleteSession(int64_t account, std::string_view id) {
  std::lock_guard lock(write_mu_);
  auto del = writer_->Statement(kDeleteSession);
  if (!del) return del.error();
  if (Status s = (*del)->Bind(1, account).BindText(2, id).Run(); !s) return s.error();
  return sqlite3_changes(writer_->handle()) > 0;
}

}  // namespace ploven::server
