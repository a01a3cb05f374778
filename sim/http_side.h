// The gateway's web page: a small HTML page of its state on GET /, the page a boot-load run
// opens. One request per connection, of bounded size and time; up to `maxConnections` of them
// served at once, each on a thread of its own, so a slow client holds up nobody else.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "sim/device.h"
#include "sim/journal.h"

namespace sim {

inline constexpr int kMaxHttpRequest = 4096;
inline constexpr int kHttpRequestTimeoutMs = 2000;

class HttpSide {
  public:
    HttpSide(std::uint16_t port, int maxConnections, const Device& device, Journal& log);
    HttpSide(const HttpSide&) = delete;
    HttpSide& operator=(const HttpSide&) = delete;

    bool Open();
    void Run(const std::atomic<bool>& stop);

  private:
    void Serve(platform::Socket conn, platform::Ipv4 peer);

    const std::uint16_t port;
    const int maxConnections;
    const Device& device;
    Journal& log;
    platform::UniqueSocket listener;
};

}  // namespace sim
