// ploven-relay: the relay server of ploven and its token administration.
#include <cstdio>
#include <string>
#include <vector>

#include "server/commands.h"

namespace {

// Printed to stdout when help is asked for and to stderr before exiting 2 on a missing or unknown
// command.
constexpr const char* kUsage =
    "ploven-relay — the relay server that ploven devices sync through\n"
    "\n"
    "Usage:\n"
    "  ploven-relay serve [flags]                  run the relay\n"
    "  ploven-relay token create ACCOUNT [flags]   make a token (and the account if new)\n"
    "  ploven-relay token list [flags]             list accounts and token ids\n"
    "  ploven-relay token revoke ID [flags]        revoke a token\n"
    "  ploven-relay version                        print the version\n"
    "\n"
    "Run 'ploven-relay COMMAND --help' for the flags of a command.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace ploven::server;
  // The program name is dropped, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string cmd = args.front();
  // The command is removed, so RunServe and RunToken get only their own arguments and flags.
  args.erase(args.begin());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "version" || cmd == "--version") {
    std::printf("ploven-relay %s\n", kRelayVersion);
    return 0;
  }
  // These subcommands return their own exit code.
  if (cmd == "serve") return RunServe(args);
  if (cmd == "token") return RunToken(args);
  std::fprintf(stderr, "ploven-relay: unknown command \"%s\"\n\n%s", cmd.c_str(), kUsage);
  // Exit code 2 marks a usage error, apart from the 0 of help and version.
  return 2;
}
