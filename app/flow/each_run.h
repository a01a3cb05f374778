// --each: one session for a bench. Each gateway that answers is done once, in turn, until
// --timeout passes with no new one, --count devices are done, the plan runs out, or Ctrl+C.
#pragma once

#include "app/cli/command.h"
#include "app/output/report.h"

namespace app {

// An address that was done and then silent for this long is the next device when it answers
// again: new gateways often share one factory address.
inline constexpr unsigned kEachQuietMs = 1000;

// The whole session of `c` after the banner and its words' lines; returns the exit code.
int RunEach(Command& c, RunReport& report, JsonOutput& json);

}  // namespace app
