// Request bodies of the write endpoints, decoded and checked before the
// store sees them. A body that fails a check gives an error whose message
// is the "detail" of the 400 answer; nothing is stored.
//
// The whole body is validated as JSON (UTF-8, escapes, numbers, nesting),
// since the sealed values are kept as raw text and later spliced into
// answers: one bad byte stored would break every list answer of the
// account. Decoding uses simdjson in place: a transcript upload can be tens
// of megabytes, and copying or tree-building it costs more than storing it.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "server/store.h"

namespace ploven::server {

// Bytes that must be readable after a body's end for it to be parsed where
// it lies; with fewer the parser works on a copy.
inline constexpr size_t kBodyPadding = 64;

struct AppendWrite {
  SessionWrite write;
  int64_t base_size = 0;
};

// `readable`: how many bytes may be read from body.data() (at least
// body.size()). The write's views point into `body`, which must outlive them.
Result<SessionWrite> ParseReplace(std::string_view body, size_t readable = 0);
Result<AppendWrite> ParseAppend(std::string_view body, size_t readable = 0);
// Key-derivation parameters in canonical form (compact, keys in the order
// salt, opslimit, memlimit, alg, keybytes), so equal parameters give equal
// text whatever the client's spacing or key order.
Result<std::string> ParseKdf(std::string_view body, size_t readable = 0);

}  // namespace ploven::server
