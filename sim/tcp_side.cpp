#include "sim/tcp_side.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "link/access_value.h"
#include "link/motor_message.h"
#include "link/wire.h"
#include "sim/stream.h"

namespace sim {
namespace {

// Lets what was sent before a hostile burst arrive as a chunk of its own.
constexpr unsigned kPauseMs = 20;

using tcplink::MotorMessage;

// Motor report number n: addr n, value n.
void MotorReport(std::uint8_t (&msg)[MotorMessage::kSize], int n) {
    MotorMessage m;
    m.com = kMotorReportCom;
    m.addr = static_cast<std::uint16_t>(n);
    m.value = n;
    m.Write(msg);
}

}  // namespace

TcpSide::TcpSide(const Options& options, std::optional<std::uint32_t> accessValue, Device& device,
                 Journal& log, Journal& capture)
    : options(options), accessValue(accessValue), device(device), log(log), capture(capture) {}

bool TcpSide::Open() {
    listener = ListenOn(options.tcpPort, "TCP");
    return listener.Valid();
}

void TcpSide::Run(const std::atomic<bool>& stop) {
    ServeConnections(
        listener.Get(), options.maxConnections, stop,
        [&](platform::UniqueSocket conn, platform::Ipv4 from) {
            const Peer peer{AddressText(from), ++connections};
            log.Write(log.Line("tcp-accept").Str("from", peer.address).Int("conn", peer.conn));
            if (options.verbose) {
                std::printf("tcp connection %lld from %s\n", peer.conn, peer.address.c_str());
                std::fflush(stdout);
            }
            const char* end = Serve(conn.Get(), peer, stop);
            conn.Reset();  // closed before the line that says so
            log.Write(log.Line("tcp-closed")
                          .Str("from", peer.address)
                          .Int("conn", peer.conn)
                          .Str("outcome", end));
        });
}

const char* TcpSide::Serve(platform::Socket conn, const Peer& peer, const std::atomic<bool>& stop) {
    if (options.tcpMode == TcpMode::Close) return "sim-closed";
    if (options.tcpMode == TcpMode::Reset) {
        platform::SetAbortiveClose(conn);
        return "reset";
    }
    tcplink::FrameCodec codec;
    for (const std::vector<std::uint8_t>& payload : options.sendBack) {
        if (!SendFrame(conn, codec, payload.data(), static_cast<int>(payload.size()))) {
            return "send-failed";
        }
    }
    if (options.tcpMode != TcpMode::Normal && !Misbehave(conn, codec)) return "send-failed";

    using Clock = std::chrono::steady_clock;
    const auto idle = std::chrono::milliseconds(options.idleMs);
    const auto stall = std::chrono::milliseconds(options.stallMs);
    auto heard = Clock::now();
    // Since when the bytes received have made no whole frame; none while every byte did.
    std::optional<Clock::time_point> pending;
    std::uint8_t buf[kReceiveChunk];
    // After the stop, what has already arrived is still taken in, a bounded number of chunks.
    int drained = 0;
    while (!stop.load() || drained++ < kDrainLimit) {
        bool stopping = stop.load();
        const int waitMs = stopping ? 0 : std::min({kPollMs, options.idleMs, options.stallMs});
        // A peer that trickles bytes that never make a frame must not keep its place for ever.
        if (!stopping && pending && Clock::now() - *pending >= stall) return "stalled";
        if (!platform::WaitReadable(conn, waitMs)) {
            if (stopping) break;
            // Nor may a peer that holds a link and says nothing.
            if (Clock::now() - heard >= idle) return "idle";
            continue;
        }
        int n = platform::Receive(conn, buf, sizeof buf);
        if (n == 0) return "peer-closed";
        if (n < 0) return "receive-failed";
        heard = Clock::now();
        capture.Write(capture.Line("tcp-bytes")
                          .Str("from", peer.address)
                          .Int("conn", peer.conn)
                          .Str("bytes", HexText(buf, static_cast<std::size_t>(n))));
        int index = 0;
        int size = 0;
        bool framed = false;
        // Each message takes at least its two frame bytes, so this ends within the chunk.
        while (const std::uint8_t* msg = codec.Decode(buf, index, n, size)) {
            OnMessage(msg, size, peer);
            framed = true;
        }
        if (framed) {
            pending.reset();
        } else if (!pending) {
            pending = heard;
        }
    }
    return "stop";
}

bool TcpSide::SendFrame(platform::Socket conn, tcplink::FrameCodec& codec,
                        const std::uint8_t* payload, int len) {
    int size = 0;
    const std::uint8_t* frame = codec.Encode(payload, len, size);
    return frame && SendAll(conn, frame, size);
}

bool TcpSide::Misbehave(platform::Socket conn, tcplink::FrameCodec& codec) {
    platform::SleepMs(kPauseMs);
    std::vector<std::uint8_t> bytes;
    std::uint8_t report[MotorMessage::kSize];
    switch (options.tcpMode) {
        case TcpMode::Junk: {
            std::mt19937 random{std::random_device{}()};
            for (int i = 0; i < kJunkSize; ++i)
                bytes.push_back(static_cast<std::uint8_t>(random()));
            break;
        }
        case TcpMode::Overlong: {
            // Too long for any receiver to keep: it must drop it and still take the next frame.
            bytes.push_back(tcplink::FrameCodec::kStartByte);
            bytes.insert(bytes.end(), kOverlongPayload, 0x55);
            bytes.push_back(tcplink::FrameCodec::kEndByte);
            MotorReport(report, 1);
            int size = 0;
            const std::uint8_t* frame = codec.Encode(report, MotorMessage::kSize, size);
            bytes.insert(bytes.end(), frame, frame + size);
            break;
        }
        case TcpMode::Burst101:
            // 915 bytes in all (nine a frame, two more for each of 1, 3 and 26, which are stuffed):
            // the whole burst fits one 1024-byte receive of the utility.
            for (int n = 1; n <= kBurstFrames; ++n) {
                MotorReport(report, n);
                int size = 0;
                const std::uint8_t* frame = codec.Encode(report, MotorMessage::kSize, size);
                bytes.insert(bytes.end(), frame, frame + size);
            }
            break;
        default:
            return true;
    }
    return SendAll(conn, bytes.data(), static_cast<int>(bytes.size()));
}

void TcpSide::OnMessage(const std::uint8_t* msg, int len, const Peer& peer) {
    if (len == 0 || msg[MotorMessage::kComOffset] != tcplink::kPasswordCommand) {
        log.Write(log.Line("frame")
                      .Str("from", peer.address)
                      .Int("conn", peer.conn)
                      .Int("len", len)
                      .Str("payload", HexText(msg, static_cast<std::size_t>(len))));
        return;
    }
    // The value bytes of a password message are a secret: only the outcome is recorded.
    const char* outcome = "no-value-configured";
    const char* reason = nullptr;
    if (accessValue) {
        MotorMessage m = MotorMessage::Read(msg, len);
        if (len != MotorMessage::kSize) {
            reason = "length";
        } else if (m.addr != 0) {
            reason = "addr";
        } else if (static_cast<std::uint32_t>(m.value) != *accessValue) {
            reason = "value";
        }
        tcplink::WipeSecret(&m, sizeof m);
        outcome = reason ? "rejected" : "accepted";
    }
    jsonout::Writer line = log.Line("password");
    line.Str("from", peer.address).Int("conn", peer.conn).Int("len", len).Str("outcome", outcome);
    if (reason) line.Str("reason", reason);
    log.Write(line);
    if (accessValue) device.RecordPassword(reason == nullptr);
    if (options.verbose) {
        std::printf("password message from %s: %s\n", peer.address.c_str(), outcome);
        std::fflush(stdout);
    }
}

}  // namespace sim
