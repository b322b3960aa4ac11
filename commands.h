// The command functions. Each takes the arguments after the command word
// (possibly none) and returns an error or nothing; the dispatcher turns an
// error into "error: <message>" and exit status 1.
#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"

namespace ploven {

Status cmdInit(const std::vector<std::string>& args);
Status cmdStatus(const std::vector<std::string>& args);
Status cmdPush(const std::vector<std::string>& args);
Status cmdSync(const std::vector<std::string>& args);
Status cmdLs(const std::vector<std::string>& args);
Status cmdSearch(const std::vector<std::string>& args);
Status cmdPull(const std::vector<std::string>& args);
Status cmdResume(const std::vector<std::string>& args);
Status cmdDelete(const std::vector<std::string>& args);
// Runs for both "update" and "upgrade".
Status cmdUpdate(const std::vector<std::string>& args);

}  // namespace ploven
