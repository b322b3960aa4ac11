// Abs needs the current directory, so it lives apart from the pure rules.
#include <string>
#include <string_view>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"

namespace ploven::path {

std::string Abs(std::string_view p) {
  if (native::IsAbs(p)) return native::Clean(p);
  Result<std::string> cwd = platform::CurrentDir();
  if (!cwd.ok()) return "";
  return native::AbsAgainst(p, *cwd);
}

}  // namespace ploven::path
