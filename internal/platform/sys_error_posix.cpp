/*
 * Builds error text from errno: strerror's message with a lower-case first letter, which PathError
 * puts after the operation and path.
 */
#include "internal/platform/sys_error_posix.h"

#include <cerrno>
#include <cstring>

namespace ploven::platform::sys {

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Error PathError(std::string_view op, std::string_view path, int err) {
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += ErrnoText(err);
  // Only ENOENT becomes kNotExist; every other errno is kOther.
  return Error(std::move(message), err == ENOENT ? Error::Kind::kNotExist : Error::Kind::kOther);
}

}  // namespace ploven::platform::sys
