// The ploven executable: set up the console, then dispatch on the command
// word.
#include <string>
#include <vector>

#include "dispatch.h"
#include "internal/platform/platform.h"

int main(int argc, char** argv) {
  ploven::platform::InitConsole();
  return ploven::Dispatch(ploven::platform::Args(argc, argv));
}
