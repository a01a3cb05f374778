// Stream-socket helpers the simulator's TCP and HTTP sides share.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace sim {

// How long a serving thread waits at most before it looks at its stop flag again.
inline constexpr int kPollMs = 50;
// How many datagrams or chunks already received a side still takes in once told to stop.
inline constexpr int kDrainLimit = 1000;

// Sends all `len` bytes on a connected stream socket; false when the peer goes away first.
bool SendAll(platform::Socket s, const void* data, int len);

// A socket listening on `port` of every local address, or kInvalidSocket after a line on stderr.
platform::Socket ListenOn(std::uint16_t port, const char* what);

// The next connection on `listener`, or kInvalidSocket once `stop` is set.
platform::Socket AcceptUntil(platform::Socket listener, const std::atomic<bool>& stop,
                             platform::Ipv4* peer);

}  // namespace sim
