// A validating skim of one long transcript line.
//
// Lines of many megabytes are tool outputs: one huge string the readers
// never look at. simdjson's DOM parser unescapes and copies every string,
// which on such lines costs more than hashing them. The skim checks the line
// against the JSON grammar without copying skipped strings, and builds only
// the members the readers read (see skim.cpp), so the readers' steps run on
// a small json::Value.
//
// It is conservative: when it accepts a line, json::Decode accepts it too
// and the built members have the values json::Decode would give them
// (strings are decoded by json::Decode itself). It may reject lines that
// json::Decode accepts (numbers it cannot prove in range, deep nesting);
// those go to json::Decode.
#pragma once

#include <string_view>

#include "internal/json/json.h"

namespace ploven::session {

// Lines at least this long are skimmed instead of parsed by simdjson.
inline constexpr size_t kSkimMinLine = 64 << 10;

// On success `out` holds the line's object reduced to what the readers read:
// every member they may look up, in document order with duplicates, with
// strings where they read strings; anything else keeps only its kind.
bool skimLine(std::string_view line, json::Value* out);

}  // namespace ploven::session
