// The password command of "-sendpswd": checks the address word, gets the access value, and sends
// the value to the gateway over the framed TCP link.
#pragma once

#include "app/cli/run_state.h"

namespace app {

// Runs the whole command for the address word; returns the exit code (0 or -1).
int RunPasswordCommand(const char* addressWord, RunState& st);

}  // namespace app
