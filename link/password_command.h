// Sends the device password to a gateway: one framed message over TCP port 50023.
#pragma once

#include <cstdint>

namespace tcplink {

inline constexpr std::uint16_t kPasswordPort = 50023;
inline constexpr std::uint8_t kPasswordCommand = 0x10;
inline constexpr unsigned kPasswordWaitMs = 2000;

// Starts the socket library, connects to `address` (dotted text), sends the access value in one
// MotorMessage, waits two seconds and cleans up. Prints each outcome. Returns the exit code: -1
// when the socket library cannot start, else 0 (the printed lines tell whether it went out).
int SendPassword(const char* address, std::uint32_t accessValue,
                 std::uint16_t port = kPasswordPort, unsigned waitMs = kPasswordWaitMs);

}  // namespace tcplink
