// The gateway's end of a framed link in tests and benchmarks: a TCP listener on an ephemeral
// loopback port, never on a real interface.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace testing_support {

// Connections the listener holds before they are accepted.
inline constexpr int kLoopbackBacklog = 4;

// Opens and binds the listener and tells its port; none (not Valid, port 0) when that fails.
inline platform::UniqueSocket OpenLoopbackListener(std::uint16_t& port) {
    platform::StartSocketLibrary();
    port = 0;
    platform::UniqueSocket s(platform::OpenTcpSocket());
    if (!s.Valid() || !platform::Bind(s.Get(), platform::kLoopbackAddress, 0) ||
        !platform::Listen(s.Get(), kLoopbackBacklog))
        return {};
    port = platform::LocalPort(s.Get());
    return s;
}

}  // namespace testing_support
