// Console questions shared by the commands, and the choice of the directory
// a downloaded session is written for.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/session/session.h"

namespace ploven {

// Asks on standard output and reads one line from standard input. An empty
// answer, end of input, a read error or an over-long line gives `def`.
std::string prompt(std::string_view question, std::string_view def);

// Asks for a secret read from the console without echo. Fails with the
// console's error when standard input is not a console; a newline is written
// either way, since the user's Enter was not echoed.
Result<std::string> promptHidden(std::string_view question);

// A leading "~/" replaced by the home directory; anything else unchanged.
std::string expandUser(std::string_view p);

struct Target {
  std::string dir;     // "" when it could not be determined
  bool remap = false;  // rewrite the transcript's recorded paths for `dir`
};

// Where a downloaded session goes: the explicit directory, else the recorded
// one when `original` is set, else the current directory.
Target targetCwd(std::string_view explicit_dir, bool original, const session::Meta& meta);

}  // namespace ploven
