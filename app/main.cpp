#include "app/flow/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before anything is written or opened: plumbing that closed a descriptor or goes away early
    // must not cost the run.
    platform::SetUpProcess();
    return app::RunMain(argc, argv);
}
