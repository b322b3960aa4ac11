// Lexical path operations, no file-system access. Both rule sets are pure
// functions compiled everywhere, so each is tested on every machine:
//   posix:   "/" separates; absolute paths start with "/".
//   windows: "\" and "/" separate; a volume is a drive letter ("C:") or a
//            UNC prefix ("\\host\share"); results use "\".
// The unqualified functions use the rules of the platform we run on.
// std::filesystem's lexical rules differ (trailing separators, "..", empty
// parts), hence our own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace ploven::path {

namespace posix {
inline constexpr char kSeparator = '/';
// Collapses separators, drops ".", resolves ".." lexically, leaves no
// trailing separator; "" becomes ".".
std::string Clean(std::string_view p);
// Joins the non-empty parts with the separator and cleans; all empty gives "".
std::string Join(std::initializer_list<std::string_view> parts);
std::string JoinList(const std::vector<std::string>& parts);
// Last element, trailing separators ignored; "" gives "."; a path of only
// separators gives one separator.
std::string Base(std::string_view p);
// All but the last element, cleaned; "" gives ".".
std::string Dir(std::string_view p);
bool IsAbs(std::string_view p);
// Relative path from base to target, lexically; fails when none can be made
// (different volumes, or one path relative and the other absolute).
Result<std::string> Rel(std::string_view base, std::string_view target);
// p made absolute against cwd and cleaned (p cleaned when already absolute).
std::string AbsAgainst(std::string_view p, std::string_view cwd);
// Length of the leading volume name ("C:", "\\host\share"); always 0 here.
size_t VolumeNameLen(std::string_view p);
bool IsSeparator(char c);
}  // namespace posix

// The same operations under Windows rules.
namespace windows {
inline constexpr char kSeparator = '\\';
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> parts);
std::string JoinList(const std::vector<std::string>& parts);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
bool IsAbs(std::string_view p);
Result<std::string> Rel(std::string_view base, std::string_view target);
std::string AbsAgainst(std::string_view p, std::string_view cwd);
size_t VolumeNameLen(std::string_view p);
bool IsSeparator(char c);
}  // namespace windows

#ifdef _WIN32
namespace native = windows;
#else
namespace native = posix;
#endif

inline constexpr char kSeparator = native::kSeparator;
using native::Base;
using native::Clean;
using native::Dir;
using native::IsAbs;
using native::IsSeparator;
using native::Join;
using native::JoinList;
using native::Rel;
using native::VolumeNameLen;

// Absolute form of p against the current directory, cleaned; "" when the
// current directory cannot be read.
std::string Abs(std::string_view p);

}  // namespace ploven::path
