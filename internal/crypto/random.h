// libsodium set-up and the secure random source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal/base/error.h"

namespace ploven::crypto::internal {

// Initialises libsodium once (it picks its fastest code paths then); false if
// that failed.
bool SodiumReady();

// Fills `out` from the operating system's secure random source.
Status RandomBytes(uint8_t* out, size_t n);

}  // namespace ploven::crypto::internal
