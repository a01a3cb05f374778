// One run of the utility: the banner, the option scan, discovery and the completion.
#pragma once

namespace app {

struct LongOptions;

// The discovery line every run that looks for a gateway begins with.
extern const char* const kDiscoveryLine;

// Creates the run's finder; false after the line of a finder that cannot listen.
bool StartFinder(const LongOptions& o);

// The whole of one run; returns the process exit code (0 or -1).
int RunMain(int argc, char** argv);

}  // namespace app
