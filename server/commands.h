// The sub-commands of ploven-relay. Each takes the arguments after its
// name and returns the exit status: 0 success or help, 1 a failure, 2 a
// usage mistake. Messages go to standard error as "ploven-relay: ...".
#pragma once

#include <string>
#include <vector>

namespace ploven::server {

inline constexpr const char* kRelayVersion = PLOVEN_RELAY_VERSION;

int RunServe(const std::vector<std::string>& args);
int RunToken(const std::vector<std::string>& args);

// $XDG_DATA_HOME/ploven-relay, else ~/.local/share/ploven-relay; "" when
// there is no home folder.
std::string DefaultDataDir();

// Prints "ploven-relay: msg" to standard error and returns 1.
int Fail(const std::string& msg);
// Prints the usage mistake and where to find help; returns 2.
int UsageError(const std::string& msg, const std::string& command);

}  // namespace ploven::server
