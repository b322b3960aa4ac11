/*
 * Parses a command line against known flag definitions into flag values, positional arguments and
 * a help bit, and renders aligned help lines for those definitions.
 */
#include "server/flags.h"

#include <algorithm>

namespace ploven::server {

Result<Args> ParseArgs(const std::vector<std::string>& argv, const std::vector<FlagDef>& defs) {
  Args out;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // Everything after "--" is positional, even "-h" or "--data".
    if (a == "--") {
      out.positional.insert(out.positional.end(), argv.begin() + static_cast<long>(i) + 1,
                            argv.end());
      break;
    }
    if (a == "-h" || a == "--help") {
      out.help = true;
      continue;
    }
    // "-" alone and anything not starting with '-' is positional.
    if (a.size() < 2 || a[0] != '-') {
      out.positional.push_back(a);
      continue;
    }
    // One dash works like two, so "-data x" equals "--data x".
    std::string body = a.substr(a[1] == '-' ? 2 : 1);
    size_t eq = body.find('=');
    std::string name = body.substr(0, eq);
    auto def =
        std::find_if(defs.begin(), defs.end(), [&](const FlagDef& s) { return s.name == name; });
    // The flag is named as typed, without its value: "--x=1" gives "unknown flag --x".
    if (def == defs.end()) return Error("unknown flag " + a.substr(0, a.find('=')));
    if (eq != std::string::npos) {
      out.flags[name] = body.substr(eq + 1);
    } else if (i + 1 < argv.size()) {
      // The next argument is taken as the value even if it starts with '-'.
      out.flags[name] = argv[++i];
    } else {
      return Error("flag --" + name + " needs a value");
    }
  }
  return out;
}

std::string FlagHelp(const std::vector<FlagDef>& defs) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const FlagDef& s : defs) lines.emplace_back("--" + s.name + " " + s.value_name, s.help);
  lines.emplace_back("-h, --help", "show this help");
  size_t width = 0;
  for (const auto& l : lines) width = std::max(width, l.first.size());
  std::string out = "Flags:\n";
  for (const auto& [left, help] : lines) {
    // With widest left column 10, a 10-character entry is followed by 3 spaces.
    out += "  " + left + std::string(width - left.size() + 3, ' ') + help + "\n";
  }
  return out;
}

}  // namespace ploven::server
