// Text conversion and Windows error codes as this program's errors.
// Internal to this directory.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace ploven::platform::sys {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view w);

// The system's text for err, first letter in lower case and without the
// final period or line end, e.g. "the system cannot find the file specified".
std::string WinErrorText(DWORD err);

// "<op> <path>: <reason>"; a missing file or folder gives
// Error::Kind::kNotExist.
Error PathError(std::string_view op, std::string_view path, DWORD err);

}  // namespace ploven::platform::sys
