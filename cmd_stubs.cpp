// Placeholders for commands not written yet; each moves to its own
// cmd_<word>.cpp when it is.
#include "commands.h"

namespace ploven {
namespace {

Status notBuilt() { return Error("not built yet"); }

}  // namespace

Status cmdPush(const std::vector<std::string>&) { return notBuilt(); }
Status cmdSync(const std::vector<std::string>&) { return notBuilt(); }
Status cmdLs(const std::vector<std::string>&) { return notBuilt(); }
Status cmdSearch(const std::vector<std::string>&) { return notBuilt(); }
Status cmdPull(const std::vector<std::string>&) { return notBuilt(); }
Status cmdResume(const std::vector<std::string>&) { return notBuilt(); }
Status cmdDelete(const std::vector<std::string>&) { return notBuilt(); }
Status cmdUpdate(const std::vector<std::string>&) { return notBuilt(); }

}  // namespace ploven
