// The password command of "-sendpswd": gets the access value and sends it to the gateway over the
// framed TCP link.
#pragma once

#include "app/cli/command.h"

namespace app {

struct RunReport;

// Runs the whole command for the address the command line gave; returns the exit code (0 or -1).
int RunPasswordCommand(Command& c, RunReport& report);

}  // namespace app
