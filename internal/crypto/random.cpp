/*
 * Starts libsodium on first use, caching the outcome in a function-local static, and fills buffers
 * from its random source only when that start-up succeeded.
 */
#include "internal/crypto/random.h"

#include <sodium.h>

namespace ploven::crypto::internal {

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

Status RandomBytes(uint8_t* out, size_t n) {
  if (!SodiumReady()) return Error("random source unavailable: libsodium failed to initialise");
  randombytes_buf(out, n);
  return Ok();
}

}  // namespace ploven::crypto::internal
