// The gateway's end of a framed link in tests and benchmarks: a TCP listener on an ephemeral
// loopback port, never on a real interface.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace testing_support {

// Opens and binds the listener and tells its port; kInvalidSocket (port 0) when that fails.
inline platform::Socket OpenLoopbackListener(std::uint16_t& port) {
    platform::StartSocketLibrary();
    port = 0;
    platform::Socket s = platform::OpenTcpSocket();
    if (s == platform::kInvalidSocket) return s;
    if (!platform::Bind(s, platform::kLoopbackAddress, 0) || !platform::Listen(s, 4)) {
        platform::CloseSocket(s);
        return platform::kInvalidSocket;
    }
    port = platform::LocalPort(s);
    return s;
}

}  // namespace testing_support
