// The numbers of the framed link that both of its ends know: the TCP port a gateway listens on
// and the command byte of the password message.
#pragma once

#include <cstdint>

namespace tcplink {

inline constexpr std::uint16_t kPasswordPort = 50023;
inline constexpr std::uint8_t kPasswordCommand = 0x10;

}  // namespace tcplink
