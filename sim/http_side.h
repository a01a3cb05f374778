// The gateway's web page: a small HTML page of its state on GET /, the page a boot-load run
// opens. One thread, one request per connection, requests of bounded size and time.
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
    HttpSide(std::uint16_t port, const Device& device, Journal& log);
    ~HttpSide();
    HttpSide(const HttpSide&) = delete;
    HttpSide& operator=(const HttpSide&) = delete;

    bool Open();
    void Run(const std::atomic<bool>& stop);

  private:
    void Serve(platform::Socket conn, platform::Ipv4 peer);

    const std::uint16_t port;
    const Device& device;
    Journal& log;
    platform::Socket listener = platform::kInvalidSocket;
};

}  // namespace sim
