/*
 * Turns a routed request into a Reply in two steps. Authorize maps the Authorization header's
 * bearer token to an account id, or to a ready 401 or 500 reply. Handle then dispatches on
 * route.op to the store, the body parsers or the download reader. Store failures are logged to
 * stderr and answered with a generic 500, and parse failures become a 400 carrying the parser's
 * message. The per-account list cache is state shared across calls: List fills it, and the
 * replace, append and delete paths invalidate the account's entry.
 */
#include "server/api.h"

#include <cstdio>

#include "server/answers.h"
#include "server/body.h"
#include "server/downloads.h"
#include "server/token.h"

namespace ploven::server {
namespace {

// The body goes into a shared pointer to const, so a Reply can share one immutable string. The
// content type stays at the Reply default, application/json.
Reply JsonReply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

// Store failures are the operator's business: the log gets the reason, the
// client a generic answer.
Reply Internal(const Error& err) {
  // Only stderr sees the store's message; the client receives the fixed detail below.
  std::fprintf(stderr, "store error: %s\n", err.message().c_str());
  return DetailReply(500, "internal error");
}

Reply Unauthorized(std::string_view detail) {
  Reply r = DetailReply(401, detail);
  // Every 401 carries this header; the auth tests expect exactly "Bearer" for each refused
  // endpoint.
  r.headers.emplace_back("WWW-Authenticate", "Bearer");
  return r;
}

// The token of "Bearer <token>"; the scheme name is case-insensitive.
std::string_view BearerToken(std::string_view header) {
  constexpr std::string_view kScheme = "bearer";
  if (header.size() < kScheme.size()) return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    // OR-ing 0x20 lower-cases ASCII letters, so "Bearer", "bearer" and "BEARER" all match the
    // lower-case kScheme. "Basic x" fails at its second character because 'a' is not 'e'.
    if ((header[i] | 0x20) != kScheme[i]) return {};
  }
  header.remove_prefix(kScheme.size());
  // A space must follow the scheme, so "Bearerabc" is refused rather than read as token "abc". A
  // bare "Bearer" passes this check and ends up empty.
  if (!header.empty() && header.front() != ' ') return {};
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  // An empty result stands for no usable token. For example, "Bearer " trims to empty, which
  // Authorize reports as a missing bearer token.
  return header;
}

}  // namespace

Reply DetailReply(int status, std::string_view detail) {
  return JsonReply(status, DetailAnswer(detail));
}

std::variant<int64_t, Reply> Api::Authorize(const Route& route, std::string_view authorization) {
  // Routes without a token requirement get account 0, a value Handle receives but those routes do
  // not read.
  if (!NeedsToken(route.op)) return int64_t{0};
  std::string_view token = BearerToken(authorization);
  if (token.empty()) return Unauthorized("missing bearer token");
  // Only the token's hash reaches the store; the auth tests check that the raw token appears in
  // neither the database nor the log.
  auto account = store_.Authenticate(HashToken(token));
  // The store answers with a result holding an optional account: a failure gives 500, an empty
  // optional gives 401 "invalid token", and a present value is the account id.
  if (!account) return Internal(account.error());
  if (!*account) return Unauthorized("invalid token");
  return **account;
}

Reply Api::Handle(const Route& route, int64_t account, std::string_view body, size_t readable) {
  switch (route.op) {
    case Op::kHealth:
      return JsonReply(200, HealthAnswer(opts_.version));
    case Op::kGetKdf: {
      auto kdf = store_.GetKdf(account);
      if (!kdf) return Internal(kdf.error());
      if (!*kdf) return DetailReply(404, "no key parameters stored");
      // The stored parameter text is sent back as it is.
      return JsonReply(200, std::move(**kdf));
    }
    case Op::kPutKdf:
      return PutKdf(account, body, readable);
    case Op::kListSessions:
      return List(account);
    case Op::kGetSession: {
      auto row = store_.GetSession(account, route.arg);
      if (!row) return Internal(row.error());
      if (!*row) return DetailReply(404, "session not found");
      return JsonReply(200, SessionAnswer(**row));
    }
    case Op::kReplaceSession:
      return Replace(account, route.arg, body, readable);
    case Op::kAppendSession:
      return Append(account, route.arg, body, readable);
    case Op::kDeleteSession: {
      auto found = store_.DeleteSession(account, route.arg);
      // The cache entry is dropped before the result is checked, so even a failed delete
      // invalidates the account's list.
      list_cache_.Invalidate(account);
      if (!found) return Internal(found.error());
      if (!*found) return DetailReply(404, "session not found");
      Reply r;
      r.status = 204;
      return r;
    }
    case Op::kDownload: {
      auto data = ReadDownload(opts_.downloads_dir, route.arg);
      // Any failure to read the download answers with the same plain 404.
      if (!data) return DetailReply(404, "not found");
      Reply r;
      r.body = std::move(*data);
      r.content_type = "application/octet-stream";
      return r;
    }
  }
  // Reached only for an op value that none of the cases names.
  return DetailReply(404, "not found");
}

Reply Api::PutKdf(int64_t account, std::string_view body, size_t readable) {
  auto params = ParseKdf(body, readable);
  if (!params) return DetailReply(400, params.error().message());
  auto result = store_.PutKdf(account, *params);
  if (!result) return Internal(result.error());
  if (*result == KdfResult::kConflict) {
    // Two salts would split the account's devices onto two keys.
    return DetailReply(409,
                       "key parameters are already set and differ from these; "
                       "they are never replaced");
  }
  // The answer is the canonical text ParseKdf built, the same text handed to the store.
  // Differently spaced or ordered input therefore comes back in one fixed form.
  return JsonReply(200, std::move(params).value());
}

Reply Api::List(int64_t account) {
  uint64_t version = 0;
  // A miss returns null and still sets version; that version is handed unchanged to Put after the
  // store read.
  std::shared_ptr<const std::string> body = list_cache_.Get(account, &version);
  if (!body) {
    auto rows = store_.ListSessions(account);
    if (!rows) return Internal(rows.error());
    body = std::make_shared<const std::string>(ListAnswer(*rows));
    list_cache_.Put(account, version, body);
  }
  Reply r;
  r.body = std::move(body);
  return r;
}

Reply Api::Replace(int64_t account, const std::string& id, std::string_view body, size_t readable) {
  auto w = ParseReplace(body, readable);
  if (!w) return DetailReply(400, w.error().message());
  Status s = store_.ReplaceSession(account, id, *w);
  // The account's list is invalidated whether or not the store reported an error.
  list_cache_.Invalidate(account);
  if (!s) return Internal(s.error());
  // A replace answers with the session's new total size, taken from the parsed body.
  return JsonReply(200, AppendAcceptedAnswer(w->size));
}

Reply Api::Append(int64_t account, const std::string& id, std::string_view body, size_t readable) {
  auto a = ParseAppend(body, readable);
  if (!a) return DetailReply(400, a.error().message());
  auto result = store_.AppendSession(account, id, a->base_size, a->write);
  // A store error still drops the cached list before the 500 is returned.
  if (!result) {
    list_cache_.Invalidate(account);
    return Internal(result.error());
  }
  // A refused append leaves the cache untouched and reports the stored size. For example, if a
  // session holds 4 bytes and the client sends base_size 3, the answer is 409
  // {"detail":{"current_size":4}}; a session that does not exist reports 0.
  if (!result->accepted) return JsonReply(409, ConflictAnswer(result->size));
  list_cache_.Invalidate(account);
  return JsonReply(200, AppendAcceptedAnswer(result->size));
}

}  // namespace ploven::server
