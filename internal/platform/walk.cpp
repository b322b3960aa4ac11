// Walk is the same on every system: it only needs ReadDir.
#include <string>

#include "internal/platform/path.h"
#include "internal/platform/platform.h"

namespace ploven::platform {

void Walk(const std::string& root,
          const std::function<void(const std::string& path, const DirEntry& entry)>& visit) {
  Result<std::vector<DirEntry>> entries = ReadDir(root);
  if (!entries.ok()) return;
  for (const DirEntry& entry : *entries) {
    std::string p = path::Join({root, entry.name});
    visit(p, entry);
    // ReadDir marks a link to a folder as a link only, so it is not entered.
    if (entry.is_dir && !entry.is_link) Walk(p, visit);
  }
}

}  // namespace ploven::platform
