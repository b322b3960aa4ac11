// The sync engine: opening the sealed records the relay hands back.
#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/crypto/crypto.h"
#include "internal/relay/relay.h"
#include "internal/session/session.h"

namespace ploven::engine {

// A sealed value as the relay returns it, raw: either the Blob object itself
// or a JSON string whose text is that object. Both give the same Blob; the
// JSON decoder's error is returned unchanged.
Result<crypto::Blob> blobFromRaw(std::string_view raw);

// Opens a row's sealed summary. The row's id, when not empty, replaces the
// sealed one, so a summary always answers to the id it is stored under.
Result<session::Meta> DecryptMeta(const relay::SessionRow& row, const crypto::Key& key);

}  // namespace ploven::engine
