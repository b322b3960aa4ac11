/*
 * Maps an HTTP method and raw request target to an operation and its argument, or to an error
 * status with a detail and an Allow list. The path is split on literal slashes before any
 * decoding, so an escaped slash stays inside one segment. Only the download name and the session
 * id are decoded afterwards. Pick chooses among the methods one path accepts, and NeedsToken and
 * TakesBody tell the caller what each operation requires.
 */
#include "server/route.h"

#include <vector>

#include "internal/base/utf8.h"

namespace ploven::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> parts;
  // Resolve guarantees the leading '/'. "/a//b/" gives "a", "", "b", "" and "/" gives one empty
  // part.
  path.remove_prefix(1);  // the leading "/"
  while (true) {
    size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// One method per path, or a 405 that names the ones it takes.
std::variant<Route, NoRoute> Pick(std::string_view method,
                                  std::initializer_list<std::pair<const char*, Op>> ops,
                                  std::string arg = "") {
  std::string allow;
  for (const auto& [m, op] : ops) {
    // HEAD is accepted wherever GET is.
    if (method == m || (method == "HEAD" && std::string_view(m) == "GET")) {
      return Route{op, std::move(arg)};
    }
    // Builds the Allow value, e.g. "GET, PUT".
    allow += (allow.empty() ? "" : ", ") + std::string(m);
  }
  return NoRoute{405, "method not allowed", allow};
}

NoRoute NotFound() { return NoRoute{404, "not found", ""}; }

}  // namespace

bool PercentDecode(std::string_view in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    // Two characters must follow '%': in "a%41" (size 4), i=1 passes since 3 < 4, but "a%4" fails.
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // Any byte can result, including '/', '\\' and NUL; callers check what they need.
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::variant<Route, NoRoute> Resolve(std::string_view method, std::string_view target) {
  // Query and fragment play no part in routing.
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (path.empty() || path.front() != '/') return NotFound();
  std::vector<std::string_view> p = Split(path);

  if (p.size() == 3 && p[0] == "static" && p[1] == "downloads") {
    std::string name;
    // The decoded name is not checked here; a bad escape gives 404 rather than 400.
    if (!PercentDecode(p[2], &name)) return NotFound();
    return Pick(method, {{"GET", Op::kDownload}}, std::move(name));
  }
  if (p.empty() || p[0] != "api") return NotFound();
  if (p.size() == 2 && p[1] == "health") return Pick(method, {{"GET", Op::kHealth}});
  if (p.size() == 2 && p[1] == "kdf") {
    return Pick(method, {{"GET", Op::kGetKdf}, {"PUT", Op::kPutKdf}});
  }
  if (p.size() < 2 || p[1] != "sessions") return NotFound();
  if (p.size() == 2) return Pick(method, {{"GET", Op::kListSessions}});
  // Only "/api/sessions/ID" and "/api/sessions/ID/append" remain.
  if (p.size() > 4 || (p.size() == 4 && p[3] != "append")) return NotFound();

  std::string id;
  if (!PercentDecode(p[2], &id)) return NoRoute{400, "malformed escape in session id", ""};
  // "/api/sessions/" has an empty id and answers 404.
  if (id.empty()) return NotFound();
  if (!utf8::Valid(id) || id.find('\0') != std::string::npos) {
    return NoRoute{400, "session id must be UTF-8 text without NUL", ""};
  }
  if (p.size() == 4) return Pick(method, {{"POST", Op::kAppendSession}}, std::move(id));
  return Pick(
      method,
      {{"GET", Op::kGetSession}, {"PUT", Op::kReplaceSession}, {"DELETE", Op::kDeleteSession}},
      std::move(id));
}

// Health and downloads are the only operations reachable without a token.
bool NeedsToken(Op op) { return op != Op::kHealth && op != Op::kDownload; }

bool TakesBody(Op op) {
  return op == Op::kPutKdf || op == Op::kReplaceSession || op == Op::kAppendSession;
}

}  // namespace ploven::server
