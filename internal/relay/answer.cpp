// Reading the relay's answers: the error for a refused request and the
// decoding of one JSON value into a target.
#include <string>

#include "internal/base/utf8.h"
#include "internal/relay/wire.h"

namespace ploven::relay {

Error statusError(const Answer& a) {
  return Error(a.status_text + ": " + std::string(utf8::TrimSpace(a.body)));
}

Status decode(const Answer& a, const Fill& fill) {
  if (a.status >= 400) return statusError(a);
  if (!fill) return Ok();
  return decodeValue(a.body, fill);
}

Status decodeValue(std::string_view body, const Fill& fill) {
  // Like a stream decoder: the first value counts, whatever follows it.
  Result<json::Value> v = json::DecodeFirst(body);
  if (!v.ok()) return v.error();
  return fill(*v, body);
}

}  // namespace ploven::relay
