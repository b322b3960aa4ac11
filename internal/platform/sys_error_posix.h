// errno values as this program's errors. Internal to this directory.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace ploven::platform::sys {

// The system's text for err with its first letter in lower case, e.g.
// "no such file or directory".
std::string ErrnoText(int err);

// "<op> <path>: <reason>"; ENOENT gives Error::Kind::kNotExist.
Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace ploven::platform::sys
