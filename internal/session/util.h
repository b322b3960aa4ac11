// Small helpers shared by the folder functions and both transcript readers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/json/json.h"

namespace ploven::session {

// The user's home folder, or "" when the system cannot tell.
std::string home();
// `p` with a leading "~/" replaced by the home folder (joined and cleaned);
// anything else, "~" and "~\" included, unchanged.
std::string expand(const std::string& p);
// Lexical relative path from `base` to `p`; "" when there is none or when it
// begins with "..".
std::string relTo(std::string_view p, std::string_view base);
// The string under `key` in the object `obj` (the last member with that
// exact name); "" when `obj` is absent or not an object, the key is missing,
// or its value is not a string.
std::string_view getStr(const json::Value* obj, std::string_view key);
// The first `n` characters of `s`, or `s` when it is not longer. Nothing is
// appended.
std::string truncate(std::string_view s, size_t n);
// The last element of `p` without a final ".jsonl" (case-sensitive).
std::string stemOf(std::string_view p);

}  // namespace ploven::session
