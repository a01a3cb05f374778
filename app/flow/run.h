// One run of the utility: the command line read into one Command, then the banner, what the
// reading has to say, and the run of its kind (discovery and the completion, a list, a session
// or the password command).
#pragma once

#include "app/cli/command.h"

namespace app {

// The whole of one run; returns the process exit code (0 or -1).
int RunMain(int argc, char** argv);

// The run of a Command, read from a command line or built by its caller; returns the exit code.
int RunCommand(Command& c);

}  // namespace app
