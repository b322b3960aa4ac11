/*
 * Maps the first argument to a command from a fixed table, checking help and version words before
 * any lookup. A command's failure becomes an error line and exit status 1. reportError flushes
 * standard output first, so anything the command printed appears before the error line.
 */
#include "dispatch.h"

#include <cstdlib>

#include "commands.h"
#include "internal/base/quote.h"
#include "output.h"
#include "usage.h"

namespace ploven {

const std::vector<CommandEntry>& commandTable() {
  static const std::vector<CommandEntry> table = {
      {"init", cmdInit},     {"status", cmdStatus}, {"push", cmdPush},      {"sync", cmdSync},
      {"ls", cmdLs},         {"search", cmdSearch}, {"pull", cmdPull},      {"resume", cmdResume},
      {"delete", cmdDelete}, {"update", cmdUpdate}, {"upgrade", cmdUpdate},
  };
  return table;
}

int Dispatch(const std::vector<std::string>& args) { return Dispatch(args, commandTable()); }

int Dispatch(const std::vector<std::string>& args, const std::vector<CommandEntry>& table) {
  if (args.empty()) {
    usage();
    return 1;
  }
  const std::string& word = args[0];
  // Help and version are matched before the table, so a table entry with one of these words would
  // never run.
  if (word == "-h" || word == "help" || word == "--help") {
    usage();
    return 0;
  }
  if (word == "-v" || word == "version" || word == "--version") {
    writeOut(kVersionLine);
    return 0;
  }
  for (const CommandEntry& entry : table) {
    if (entry.word != word) continue;
    // The command gets the arguments without its own word.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const Status status = entry.run(rest);
    if (!status.ok()) {
      reportError(status.error());
      return 1;
    }
    return 0;
  }
  writeErr("unknown command " + Quote(word) + "\n\n");
  usage();
  return 1;
}

void reportError(const Error& err) {
  flushOut();
  writeErr("error: " + err.message() + "\n");
}

void die(const Error& err) {
  reportError(err);
  std::exit(1);
}

}  // namespace ploven
