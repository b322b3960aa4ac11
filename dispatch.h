// From the process arguments to a command function and an exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace ploven {

using CommandFunc = std::function<Status(const std::vector<std::string>& args)>;

struct CommandEntry {
  std::string_view word;
  CommandFunc run;
};

// The command words and their functions; "update" and "upgrade" share one.
const std::vector<CommandEntry>& commandTable();

// Runs the command named by args[0] (the arguments after the program name)
// with the rest of args and returns the exit status: 0 on success, help and
// version; 1 for no word, an unknown word or a command's error. Prints the
// usage text, version line and error lines itself.
int Dispatch(const std::vector<std::string>& args);
// The same with another table, for tests.
int Dispatch(const std::vector<std::string>& args, const std::vector<CommandEntry>& table);

// Flushes standard output, then writes "error: <message>\n" to standard
// error.
void reportError(const Error& err);

// reportError, then ends the process with exit status 1.
[[noreturn]] void die(const Error& err);

}  // namespace ploven
