// Which endpoint a request is for, from its method and raw target. Routing
// works on the target as sent, so an id with an escaped "/" (%2F) stays one
// path segment; each segment is percent-decoded after splitting.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace ploven::server {

enum class Op {
  kHealth,
  kGetKdf,
  kPutKdf,
  kListSessions,
  kGetSession,
  kReplaceSession,
  kAppendSession,
  kDeleteSession,
  kDownload,
};

struct Route {
  Op op;
  std::string arg;  // the decoded session id or file name
};

// A target no endpoint answers: 404 for an unknown path, 405 for a known
// path with another method (with the methods it takes in `allow`), 400 for
// a broken escape or a bad session id.
struct NoRoute {
  int status = 404;
  std::string detail;
  std::string allow;
};

std::variant<Route, NoRoute> Resolve(std::string_view method, std::string_view target);

// Decodes %XX escapes; false on a malformed escape. "+" stays "+".
bool PercentDecode(std::string_view in, std::string* out);

// True for endpoints that need a bearer token.
bool NeedsToken(Op op);
// True for endpoints whose request body is read.
bool TakesBody(Op op);

}  // namespace ploven::server
