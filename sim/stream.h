// Stream-socket helpers the simulator's TCP and HTTP sides share.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace sim {

// How long a serving thread waits at most before it looks at its stop flag again.
inline constexpr int kPollMs = 50;
// How often a side at its connection limit looks for a connection that has ended.
inline constexpr unsigned kSlotPollMs = 5;
// How many datagrams or chunks already received a side still takes in once told to stop.
inline constexpr int kDrainLimit = 1000;
// Connections the OS may hold for a listener at its connection limit, not yet accepted.
inline constexpr int kListenBacklog = 8;

// Sends all `len` bytes on a connected stream socket; false when the peer goes away first.
bool SendAll(platform::Socket s, const void* data, int len);

// A socket listening on `port` of every local address; none (not Valid) after a line on stderr.
platform::UniqueSocket ListenOn(std::uint16_t port, const char* what);

// Serves the connections of `listener` until `stop` is set, each on a thread of its own and at
// most `limit` at once: while that many are open, the next ones wait in the listen queue. `serve`
// owns each accepted socket: it closes as `serve` lets it go. Returns once every connection it
// started has ended.
void ServeConnections(platform::Socket listener, int limit, const std::atomic<bool>& stop,
                      const std::function<void(platform::UniqueSocket, platform::Ipv4)>& serve);

}  // namespace sim
