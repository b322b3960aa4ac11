// The three text patterns of this package, written out by hand: they are
// fixed, tiny, and run over every user message of every transcript, so a
// regex engine would only add cost (and std::regex has no "(?s)").
#pragma once

#include <optional>
#include <string_view>

namespace ploven::session {

// [^A-Za-z0-9] for one character (a code point or an invalid byte).
bool isNonAlnum(char32_t c);

// [0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12},
// unanchored: the leftmost match, in the letter case of `s`.
std::optional<std::string_view> findUUID(std::string_view s);

// (?s)<cwd>(.*?)</cwd>: the text between the first "<cwd>" and the first
// "</cwd>" after it, line breaks included.
std::optional<std::string_view> findCwdTag(std::string_view s);

}  // namespace ploven::session
