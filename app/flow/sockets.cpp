#include "app/flow/sockets.h"

#include <cstdio>

#include "app/output/report.h"
#include "platform/platform.h"

namespace app {
namespace {

constexpr unsigned kStartupFailurePauseMs = 5;

}  // namespace

bool StartSockets(RunReport& report) {
    const int started = platform::StartSocketLibrary();
    if (started == 0) return true;
    char line[80];
    std::snprintf(line, sizeof line, "Can't init WinSock by func WSAStartup. Error code = %d",
                  started);
    SayError(report, ErrorCode::Startup, line);
    platform::SleepMs(kStartupFailurePauseMs);
    return false;
}

}  // namespace app
