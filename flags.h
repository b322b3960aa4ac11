// The flag convention shared by all commands: a flag set per command with
// text, boolean and number flags; problems and the flag help go to standard
// error and parsing simply stops, so a command always carries on with the
// values parsed so far. The forms, messages and help layout are those users
// know from Go programs' flag package.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace ploven {

class FlagSet {
 public:
  // Receives every report and the flag help; the default writes to
  // standard error.
  using Output = std::function<void(std::string_view)>;

  explicit FlagSet(std::string name);
  FlagSet(FlagSet&&) = default;
  FlagSet& operator=(FlagSet&&) = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Define a flag and return its value, which Parse updates. The reference
  // stays valid for the life of the flag set. Each name is defined once.
  std::string& String(const std::string& name, std::string def, std::string help);
  bool& Bool(const std::string& name, bool def, std::string help);
  double& Float(const std::string& name, double def, std::string help);

  // Parses args from the left until the first argument that is not a flag,
  // a lone "-", or after "--". On a problem, writes the message and the flag
  // help and stops, leaving the flag at fault and all later ones as they
  // were; -h, -help, --h and --help write the help alone. The result names
  // the problem (the message written) for tests; commands go on regardless.
  Status Parse(const std::vector<std::string>& args);

  // The arguments left after parsing stopped.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of <name>:" and one entry per flag in byte order of names.
  std::string Help() const;

  const std::string& name() const { return name_; }
  void SetOutput(Output output) { output_ = std::move(output); }

 private:
  enum class Kind { kString, kBool, kFloat };
  struct Flag {
    Kind kind = Kind::kString;
    std::string help;
    std::string defText;  // the default as the help shows it
    std::string text;
    bool boolean = false;
    double number = 0;
  };

  Flag& define(const std::string& name, Kind kind, std::string help);
  // Parses the argument at rest_[0]; false when parsing ends, with `status`
  // set on a problem.
  bool parseOne(Status& status);
  Status fail(const std::string& message);

  std::string name_;
  std::map<std::string, Flag> flags_;  // node-based: values never move
  std::vector<std::string> rest_;
  Output output_;
};

// A fresh flag set named after the command word, reporting to standard
// error.
FlagSet newFlags(const std::string& command);

// Names of the flags that take a value, the only flag knowledge splitArgs
// has; shared by all commands whether or not they define these flags.
inline constexpr std::array<std::string_view, 6> valueFlags = {
    "cwd", "interval", "server", "s", "token", "t",
};

struct ArgSplit {
  std::vector<std::string> flags;
  std::vector<std::string> positionals;
};

// Separates flag arguments from positional ones so flags may stand before,
// between or after positional arguments. An argument beginning with a dash
// is a flag; when its name (every leading dash removed) has no "=" and is in
// valueFlags, the next argument goes with it whatever it looks like.
ArgSplit splitArgs(const std::vector<std::string>& args);

}  // namespace ploven
