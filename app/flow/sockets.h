// Starting the socket library, which a run does before its first send: the discovery of the run
// flow and the password command inside the option scan.
#pragma once

namespace app {

struct RunReport;

// Starts the socket library; on failure prints its line, pauses briefly and returns false.
bool StartSockets(RunReport& report);

}  // namespace app
