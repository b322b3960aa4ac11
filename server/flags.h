// Command-line flags of ploven-relay, in the usual form of server tools:
// --name VALUE or --name=VALUE, -h/--help, "--" ends the flags; other
// arguments are positional and may stand anywhere.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace ploven::server {

struct FlagDef {
  std::string name;        // without dashes
  std::string value_name;  // shown in the help, e.g. "DIR"
  std::string help;
};

struct Args {
  std::map<std::string, std::string> flags;  // only those given
  std::vector<std::string> positional;
  bool help = false;

  std::string Get(const std::string& name, const std::string& fallback) const {
    auto it = flags.find(name);
    return it == flags.end() ? fallback : it->second;
  }
};

// Errors: "unknown flag --x", "flag --data needs a value".
Result<Args> ParseArgs(const std::vector<std::string>& argv, const std::vector<FlagDef>& defs);

// The flag lines of a help text, aligned, -h/--help last.
std::string FlagHelp(const std::vector<FlagDef>& defs);

}  // namespace ploven::server
