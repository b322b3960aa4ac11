// The fixed texts of the command line: the usage text and the version line.
#pragma once

#include <string_view>

namespace ploven {

// The usage text, 21 lines each ended by a newline.
extern const std::string_view kUsageText;
// "ploven <version>\n".
extern const std::string_view kVersionLine;

// Writes the usage text to standard output unchanged.
void usage();

}  // namespace ploven
