/*
 * Builds chained errors: Wrap prefixes the message and keeps a copy of the cause, and Is walks
 * that chain.
 */
#include "internal/base/error.h"

namespace ploven {

Error Error::Wrap(std::string_view context, const Error& cause) {
  Error e(std::string(context) + ": " + cause.message_);
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

bool Error::Is(Kind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace ploven
