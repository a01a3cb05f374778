// One run of the utility: the banner, the option scan, discovery and the completion.
#pragma once

namespace app {

// The whole of one run; returns the process exit code (0 or -1).
int RunMain(int argc, char** argv);

}  // namespace app
