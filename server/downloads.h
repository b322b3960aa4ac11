// The download site of the client's `update` command: plain files of one
// folder under /static/downloads/, without a token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ploven::server {

// True for a name that can only mean a file directly inside the folder: not
// empty, no separator of any platform, no NUL or control character, and not
// starting with "." (which also rules out "." and "..").
bool PlainFileName(std::string_view name);

// The bytes of `dir`/`name`, or nullopt when `dir` is empty, the name is not
// plain, or it is not a regular file (links are not followed, so nothing
// outside the folder is reachable).
std::optional<std::shared_ptr<const std::string>> ReadDownload(const std::string& dir,
                                                               std::string_view name);

}  // namespace ploven::server
