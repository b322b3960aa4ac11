// One method per relay endpoint. Each makes exactly one request and adds
// no policy: the caller decides what a failure means.
#include <string>
#include <string_view>
#include <vector>

#include "internal/relay/wire.h"

namespace ploven::relay {
namespace {

// Unreserved characters, and the sub-delimiters that mean nothing inside
// one path segment; "/", ";", "," and "?" would, so they are escaped.
bool keepInSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string sessionPath(std::string_view id) { return "/api/sessions/" + pathEscape(id); }

}  // namespace

std::string pathEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (keepInSegment(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<json::Value> Client::Health() {
  Result<Answer> a = doRequest("GET", "/api/health", std::nullopt);
  if (!a.ok()) return a.error();
  json::Value v;
  Status st = decode(*a, fillHealth(&v));
  if (!st.ok()) return st.error();
  return v;
}

Result<KdfAnswer> Client::GetKDF() {
  Result<Answer> a = doRequest("GET", "/api/kdf", std::nullopt);
  if (!a.ok()) return a.error();
  // 404 is how a relay says it holds no parameters yet, not a failure.
  if (a->status == 404) return KdfAnswer{std::nullopt, 404};
  crypto::KdfParams p;
  Status st = decode(*a, fillKdfParams(&p));
  if (!st.ok()) return st.error();
  return KdfAnswer{p, a->status};
}

Status Client::PutKDF(const crypto::KdfParams& params) {
  Result<std::string> body = encodeKdfParams(params);
  if (!body.ok()) return body.error();
  Result<Answer> a = doRequest("PUT", "/api/kdf", *body);
  if (!a.ok()) return a.error();
  return decode(*a, nullptr);
}

Result<std::vector<SessionRow>> Client::ListSessions() {
  Result<Answer> a = doRequest("GET", "/api/sessions", std::nullopt);
  if (!a.ok()) return a.error();
  std::vector<SessionRow> rows;
  Status st = decode(*a, fillSessionList(&rows));
  if (!st.ok()) return st.error();
  return rows;
}

Result<SessionRow> Client::GetSession(std::string_view id) {
  Result<Answer> a = doRequest("GET", sessionPath(id), std::nullopt);
  if (!a.ok()) return a.error();
  SessionRow row;
  Status st = decode(*a, fillSessionRow(&row));
  if (!st.ok()) return st.error();
  return row;
}

Status Client::ReplaceSession(std::string_view id, const ReplaceBody& body) {
  Result<std::string> text = encodeReplaceBody(body);
  if (!text.ok()) return text.error();
  Result<Answer> a = doRequest("PUT", sessionPath(id), *text);
  if (!a.ok()) return a.error();
  return decode(*a, nullptr);
}

Result<AppendAnswer> Client::AppendSession(std::string_view id, const AppendBody& body) {
  Result<std::string> text = encodeAppendBody(body);
  if (!text.ok()) return text.error();
  Result<Answer> a = doRequest("POST", sessionPath(id) + "/append", *text);
  if (!a.ok()) return a.error();
  // A conflict is a normal outcome: the caller falls back to a full upload.
  // Its size, like the accepted size, is best effort; a body that does not
  // decode leaves it 0.
  AppendAnswer out;
  if (a->status == 409) {
    (void)decodeValue(a->body, fillAppendConflict(&out.Size));
    return out;
  }
  if (a->status >= 400) return statusError(*a);
  out.Accepted = true;
  (void)decodeValue(a->body, fillAppendAccepted(&out.Size));
  return out;
}

Status Client::DeleteSession(std::string_view id) {
  Result<Answer> a = doRequest("DELETE", sessionPath(id), std::nullopt);
  if (!a.ok()) return a.error();
  return decode(*a, nullptr);
}

}  // namespace ploven::relay
