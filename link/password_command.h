// Sends the device password to a gateway: one framed message over TCP port 50023.
#pragma once

#include <cstdint>
#include <functional>

#include "link/wire.h"

namespace tcplink {

inline constexpr unsigned kPasswordWaitMs = 2000;

struct PasswordOutcome {
    bool connected = false;
    bool sent = false;
    // The line of the failure that kept the password from going out, without its line end.
    char failure[96] = {};
};

// Connects to `address` (dotted text), within `connectTimeoutMs` when it is not 0, sends the
// access value in one MotorMessage, waits `waitMs` and closes the link. Prints each outcome:
// whether the password went out is told by the printed lines, and by the result, which `told`
// (when given) hears before the wait. The socket library must have been started.
PasswordOutcome SendPassword(const char* address, std::uint32_t accessValue,
                             std::uint16_t port = kPasswordPort, unsigned waitMs = kPasswordWaitMs,
                             unsigned connectTimeoutMs = 0,
                             const std::function<void(const PasswordOutcome&)>& told = {});

}  // namespace tcplink
