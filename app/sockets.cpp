#include "app/sockets.h"

#include <cstdio>

#include "platform/platform.h"

namespace app {
namespace {

constexpr unsigned kStartupFailurePauseMs = 5;

}  // namespace

bool StartSockets() {
    const int started = platform::StartSocketLibrary();
    if (started == 0) return true;
    std::printf("Can't init WinSock by func WSAStartup. Error code = %d", started);
    std::fflush(stdout);
    platform::SleepMs(kStartupFailurePauseMs);
    return false;
}

}  // namespace app
