// The gateway's UDP side: takes GatewayRequest datagrams, applies configuration commands to the
// device, and answers boot-load requests, once the user's reboot is over, to the requester's
// reply port: one answer per simulated gateway, with hostile datagrams before each if asked.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "sim/device.h"
#include "sim/journal.h"
#include "sim/options.h"

namespace sim {

// Whole-run bounds on hostile traffic, whatever --hostile-count asks for.
inline constexpr long long kMaxHostileDatagrams = 200000;
inline constexpr long long kMaxHostileBytes = 256LL * 1024 * 1024;
// The address that hostile datagrams carry: wrong, but still on loopback, so a utility that
// believes it sends nothing off the machine.
inline constexpr platform::Ipv4 kWrongAddress{{127, 66, 66, 66}};
inline constexpr int kShortSize = 10;
inline constexpr int kOversizedSize = 65000;

class UdpSide {
  public:
    UdpSide(const Options& options, Device& device, Journal& log);
    UdpSide(const UdpSide&) = delete;
    UdpSide& operator=(const UdpSide&) = delete;

    // Binds the request port; false (with a line on stderr) when it cannot.
    bool Open();
    // Serves until `stop` is set; checks it at least every 50 ms.
    void Run(const std::atomic<bool>& stop);

  private:
    using Clock = std::chrono::steady_clock;
    struct Requester {
        platform::Ipv4 host;
        std::uint16_t port;
    };

    void Receive();
    void Answer(Requester to);
    void SendReply(const Requester& to, platform::Ipv4 address);
    void SendHostile(const Requester& to, platform::Ipv4 address);
    bool SendCounted(const std::vector<std::uint8_t>& datagram, platform::Ipv4 host);

    const Options& options;
    Device& device;
    Journal& log;
    platform::UniqueSocket sock;
    std::vector<std::uint8_t> buf;
    std::optional<Clock::time_point> answerFrom;  // set by the first boot-load request
    std::optional<Requester> waiting;             // the latest request seen during the delay
    long long hostileDatagrams = 0;
    long long hostileBytes = 0;
    bool capReported = false;
};

}  // namespace sim
