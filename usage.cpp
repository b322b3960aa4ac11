/*
 * Holds the fixed usage text and version line, both joined at compile time from string literals
 * and the PLOVEN_VERSION macro, and writes the usage text to standard output through writeOut.
 * Adjacent literals become one constant, so nothing is formatted at run time.
 */
#include "usage.h"

#include "output.h"

namespace ploven {

// The source is UTF-8 (MSVC builds with /utf-8), so the diamonds (U+25C6)
// and the dash (U+2014) below are stored as their UTF-8 bytes.
const std::string_view kUsageText =
    "    ◆\n"
    "   ◆◆◆\n"
    "  ◆◆◆◆◆\n"
    "ploven " PLOVEN_VERSION
    " — resume your Claude Code & Codex sessions anywhere (encrypted)\n"
    "\n"
    "Usage: ploven <command> [flags]\n"
    "\n"
    "Commands:\n"
    "  init                 Configure this device (server, token, passphrase)\n"
    "  push [--force]       Encrypt + upload changed sessions\n"
    "  ls [--here]          List sessions (all, or only the current dir)\n"
    "  search <query>       Filter sessions by title / cwd / prompt / host\n"
    "  pull <id> [--cwd D] [--original]            Download + write locally\n"
    "  resume <id> [--cwd D] [--original] [--no-launch]   Pull + launch the CLI\n"
    "  delete <id> [-y]     Remove a session from the relay\n"
    "  sync [--interval N]  Continuously upload sessions as they change\n"
    "  status               Show config + server health\n"
    "  update               Download and install the latest ploven build\n"
    "  version\n"
    "\n"
    "Config lives in ~/.ploven/ (override with $PLOVEN_CONFIG_DIR).\n";

// Adjacent literals join here too, so the version inside this line is always the same as the one
// in the usage banner.
const std::string_view kVersionLine = "ploven " PLOVEN_VERSION "\n";

// The whole text goes out in one call, with no change and no extra newline.
void usage() { writeOut(kUsageText); }

}  // namespace ploven
