// Stream-socket helpers the simulator's TCP and HTTP sides share.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace sim {

// Sends all `len` bytes on a connected stream socket; false when the peer goes away first.
bool SendAll(platform::Socket s, const void* data, int len);

// A socket listening on `port` of every local address, or kInvalidSocket after a line on stderr.
platform::Socket ListenOn(std::uint16_t port, const char* what);

}  // namespace sim
