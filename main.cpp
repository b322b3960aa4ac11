// The ploven executable: set up the console, then dispatch on the command
// word.
#include <string>
#include <vector>

#include "dispatch.h"
#include "internal/platform/platform.h"

int main(int argc, char** argv) {
  ploven::platform::InitConsole();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ploven::Dispatch(args);
}
