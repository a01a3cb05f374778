// The gateway's framed TCP link: accepts connections, takes messages out of the byte-stuffed
// frames with the project's own codec, checks the access value of password messages, and sends
// frames back (or misbehaves, in the hostile modes) to exercise the utility's receive side.
// Up to --max-connections links are served at once, each on a thread of its own; later ones
// wait in the listen queue, and a link that brings nothing for --idle-ms is closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "link/frame_codec.h"
#include "platform/platform.h"
#include "sim/device.h"
#include "sim/journal.h"
#include "sim/options.h"

namespace sim {

// The frames of the hostile modes carry a motor report: com 0x05, addr and value numbered.
inline constexpr std::uint8_t kMotorReportCom = 0x05;
inline constexpr int kJunkSize = 4096;
inline constexpr int kOverlongPayload = 300;
inline constexpr int kBurstFrames = 101;
inline constexpr int kReceiveChunk = 1024;

class TcpSide {
  public:
    TcpSide(const Options& options, std::optional<std::uint32_t> accessValue, Device& device,
            Journal& log, Journal& capture);
    TcpSide(const TcpSide&) = delete;
    TcpSide& operator=(const TcpSide&) = delete;

    bool Open();
    void Run(const std::atomic<bool>& stop);

  private:
    // Who is at the other end: the address, and the link's number in the log ("conn").
    struct Peer {
        std::string address;
        long long conn;
    };
    // Serves one connection until the peer ends it, it stays idle too long or `stop` is set;
    // returns how it ended.
    const char* Serve(platform::Socket conn, const Peer& peer, const std::atomic<bool>& stop);
    bool SendFrame(platform::Socket conn, tcplink::FrameCodec& codec, const std::uint8_t* payload,
                   int len);
    bool Misbehave(platform::Socket conn, tcplink::FrameCodec& codec);
    void OnMessage(const std::uint8_t* msg, int len, const Peer& peer);

    const Options& options;
    const std::optional<std::uint32_t> accessValue;
    Device& device;
    Journal& log;
    Journal& capture;
    platform::UniqueSocket listener;
    std::atomic<long long> connections{0};  // accepted so far
};

}  // namespace sim
