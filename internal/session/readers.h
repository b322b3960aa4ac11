// The two transcript readers, split into their steps so the fast and the
// reference decoding can be compared line by line.
#pragma once

#include <string>
#include <string_view>

#include "internal/json/json.h"
#include "internal/session/line_decoder.h"
#include "internal/session/session.h"

namespace ploven::session {

// Text of a Claude Code message content: a string as is; in a list the first
// string item or "text" object decides, even when empty; else "".
std::string_view firstText(const json::Value* content);
// Text of a Codex message content: a string as is; in a list the first
// "text", "input_text" or "output_text" object with non-empty text; else "".
std::string_view codexText(const json::Value* content);

// Apply one trimmed line (followed by kLinePadding readable bytes) to `m`.
void claudeLine(LineDecoder& dec, std::string_view line, Meta* m);
void codexLine(LineDecoder& dec, std::string_view line, Meta* m);
// After the last line: the title falls back to the first prompt.
void finishTitle(Meta* m);

// The readers with the decoding chosen.
Meta parseClaude(const std::string& path, LineDecoding mode);
Meta parseCodex(const std::string& path, LineDecoding mode);

}  // namespace ploven::session
