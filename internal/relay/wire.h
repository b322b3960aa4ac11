// The relay's wire format: request bodies, answer records, answer reading
// and path escaping. Internal to the relay package; the tests use it too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/json/json.h"
#include "internal/relay/relay.h"

namespace ploven::relay {

// Escapes `s` for use as one URL path segment: letters, digits, "-", "_",
// ".", "~" and the sub-delimiters "$", "&", "+", ":", "=", "@" stay as they
// are; every other byte becomes "%XX" with upper-case hex digits.
std::string pathEscape(std::string_view s);

// Compact JSON bodies, keys in wire order, <, > and & escaped.
Result<std::string> encodeKdfParams(const crypto::KdfParams& p);
Result<std::string> encodeReplaceBody(const ReplaceBody& b);
Result<std::string> encodeAppendBody(const AppendBody& b);

// Fills a target from a decoded answer value and the text it came from.
using Fill = std::function<Status(const json::Value& v, std::string_view src)>;

Fill fillHealth(json::Value* out);
Fill fillKdfParams(crypto::KdfParams* out);
Fill fillSessionRow(SessionRow* out);
// The list answer: {"sessions": [SessionRow...]}.
Fill fillSessionList(std::vector<SessionRow>* out);
// {"size": n} of an accepted append.
Fill fillAppendAccepted(int64_t* size);
// {"detail": {"current_size": n}} of a refused append.
Fill fillAppendConflict(int64_t* current_size);

// The error for a status of 400 or more: "<status text>: <trimmed body>".
Error statusError(const Answer& a);

// Reads an answer: a status of 400 or more is statusError; otherwise, with a
// target, one JSON value from the body fills it (an empty body is an error);
// without a target (an empty Fill) the body is ignored.
Status decode(const Answer& a, const Fill& fill);

// Fills a target from the first JSON value of `body`, whatever the status.
Status decodeValue(std::string_view body, const Fill& fill);

}  // namespace ploven::relay
