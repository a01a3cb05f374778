#include "sim/udp_side.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/stream.h"
#include "sim/words.h"

namespace sim {
namespace {

using gateway::GatewayReply;

constexpr int kReceiveCap = 65536;  // the whole of any datagram

// A reply-shaped datagram of `size` bytes: `command` in byte 0, `address` in bytes 20..23 when
// it reaches them, zero elsewhere.
std::vector<std::uint8_t> Datagram(int size, std::uint8_t command, platform::Ipv4 address) {
    // `size` must reach past the command byte, which is written whatever the size. Below kMinSize
    // the rest stays zero and `address` is not used.
    std::vector<std::uint8_t> d(static_cast<std::size_t>(size), 0);
    if (d.size() >= GatewayReply::kMinSize) {
        std::uint8_t reply[GatewayReply::kMinSize];
        gateway::ComposeReply(reply, address.octet);
        std::memcpy(d.data(), reply, sizeof reply);
    }
    // Written after the copy, so it replaces the command that ComposeReply put there; this is how
    // a full-size reply gets 0xAB.
    d[GatewayReply::kCommand] = command;
    return d;
}

}  // namespace

// The options, device and log are held by reference and must outlive this object. The buffer is
// allocated once and reused for each datagram.
UdpSide::UdpSide(const Options& options, Device& device, Journal& log)
    : options(options), device(device), log(log), buf(kReceiveCap) {}

bool UdpSide::Open() {
    sock.Reset(platform::OpenUdpSocket());
    if (!sock.Valid() || !platform::Bind(sock.Get(), platform::kAnyAddress, options.udpPort)) {
        std::fprintf(stderr, "vendrel-sim: cannot bind UDP port %u (error %d)\n",
                     unsigned{options.udpPort}, platform::LastSocketError());
        return false;
    }
    // Not fatal: the destination is only logged and printed, and no decision here depends on it.
    if (!platform::EnableDestinationInfo(sock.Get())) {
        std::fprintf(stderr, "vendrel-sim: the destination of requests cannot be told here\n");
    }
    return true;
}

void UdpSide::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        int waitMs = kPollMs;
        if (waiting) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on waits of 0. A
            // moment already past gives a negative count, which the clamp turns into 0. Receive
            // sets answerFrom before `waiting`, so there is a value to read here.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*answerFrom - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kPollMs));
        }
        if (platform::WaitReadable(sock.Get(), waitMs)) Receive();
        if (waiting && Clock::now() >= *answerFrom) {
            Requester to = *waiting;
            // Cleared before answering, so one parked request gets one answer.
            waiting.reset();
            Answer(to);
        }
    }
    // What reached the socket before the stop is still recorded, so a test that stops the sim
    // right after the utility has ended finds the utility's last datagram in the log.
    for (int i = 0; i < kDrainLimit && platform::WaitReadable(sock.Get(), 0); ++i) Receive();
}

void UdpSide::Receive() {
    platform::Ipv4 from{}, to{};
    std::uint16_t fromPort = 0;
    int n =
        platform::ReceiveDatagramFrom(sock.Get(), buf.data(), kReceiveCap, &from, &fromPort, &to);
    // A failed receive is dropped without a log line, while an empty datagram (n of 0) goes on and
    // is logged.
    if (n < 0) return;
    auto len = static_cast<std::size_t>(n);
    const char* outcome = device.HandleRequest(buf.data(), len);
    bool bootload = std::strcmp(outcome, "bootload") == 0;
    Requester requester{from, fromPort};
    bool answerNow = false;
    if (bootload) {
        auto now = Clock::now();
        // Later requests do not push the moment back. With delayMs 3000, a request at 0 ms sets it
        // to 3000, one at 1000 waits, and one at 3500 is answered at once. With delayMs 0 the
        // first request is answered straight away, because both lines use the same `now`.
        if (!answerFrom) answerFrom = now + std::chrono::milliseconds(options.delayMs);
        answerNow = now >= *answerFrom;
        // During the reboot only the latest requester is remembered; it is answered when the
        // delay ends, as a device that comes up answers the next broadcast it hears.
        if (!answerNow) waiting = requester;
        outcome = answerNow ? "answered" : "waiting";
    }
    log.Write(log.Line("request")
                  .Str("from", EndpointText(from, fromPort))
                  .Str("to", AddressText(to))
                  .Int("len", n)
                  .Str("outcome", outcome)
                  .Str("bytes", HexText(buf.data(), len)));
    if (options.verbose) {
        std::printf("request from %s to %s, %d bytes: %s\n", EndpointText(from, fromPort).c_str(),
                    AddressText(to).c_str(), n, outcome);
        std::fflush(stdout);
    }
    // Runs for each datagram received, whatever its outcome, and before an immediate answer can
    // reach the utility.
    device.Save();
    if (answerNow) Answer(requester);
}

void UdpSide::Answer(Requester to) {
    // Once per answer and ahead of the first reply. Two addresses with three replies each then
    // give six replies, and each has its own round of hostile datagrams in front of it.
    device.EnterBootload();
    for (platform::Ipv4 address : options.addresses) {
        for (int i = 0; i < options.replies; ++i) {
            if (options.hostile != HostileMode::None) SendHostile(to, address);
            SendReply(to, address);
        }
    }
}

void UdpSide::SendReply(const Requester& to, platform::Ipv4 address) {
    std::vector<std::uint8_t> reply = Datagram(options.replySize, gateway::CmdBootload, address);
    // Logged before it goes out: whoever has received it finds it in the log.
    log.Write(log.Line("reply")
                  .Str("from", AddressText(address))
                  .Str("to", EndpointText(to.host, options.replyPort))
                  .Int("len", static_cast<long long>(reply.size()))
                  .Str("bytes", HexText(reply.data(), reply.size())));
    // A failed send is logged and not retried; the remaining replies still go out.
    if (platform::SendTo(sock.Get(), reply.data(), static_cast<int>(reply.size()), to.host,
                         options.replyPort) < 0) {
        log.Write(log.Line("send-failed")
                      .Str("to", EndpointText(to.host, options.replyPort))
                      .Int("error", platform::LastSocketError()));
    }
    if (options.verbose) {
        std::printf("reply as %s to %s\n", AddressText(address).c_str(),
                    EndpointText(to.host, options.replyPort).c_str());
        std::fflush(stdout);
    }
}

bool UdpSide::SendCounted(const std::vector<std::uint8_t>& datagram, platform::Ipv4 host) {
    // Both totals run across all answers and are checked before sending, so neither bound is
    // passed. At 65000 bytes each, 4129 datagrams fit and the byte bound stops the next; up to
    // 1342 bytes each, the count bound is met first.
    if (hostileDatagrams >= kMaxHostileDatagrams ||
        hostileBytes + static_cast<long long>(datagram.size()) > kMaxHostileBytes) {
        if (!capReported) {
            capReported = true;
            log.Write(
                log.Line("hostile-cap").Int("count", hostileDatagrams).Int("bytes", hostileBytes));
        }
        return false;
    }
    ++hostileDatagrams;
    hostileBytes += static_cast<long long>(datagram.size());
    // The result is not looked at: the totals count attempts, not deliveries.
    platform::SendTo(sock.Get(), datagram.data(), static_cast<int>(datagram.size()), host,
                     options.replyPort);
    return true;
}

void UdpSide::SendHostile(const Requester& to, platform::Ipv4 address) {
    std::vector<std::uint8_t> datagram;
    long long sent = 0;
    switch (options.hostile) {
        case HostileMode::Short:
            // A 10-byte 0xAA datagram has no address bytes. Before them goes one ignored 0xAB
            // datagram carrying a wrong address, so a listener that reads bytes 20..23 of a
            // short datagram out of a reused buffer shows the wrong address.
            if (options.hostileCount > 0 &&
                SendCounted(Datagram(GatewayReply::kMinSize, 0xAB, kWrongAddress), to.host)) {
                ++sent;
            }
            datagram = Datagram(kShortSize, gateway::CmdBootload, kWrongAddress);
            break;
        case HostileMode::NotAa:
            // Full-size and complete except for the command byte, so a listener that skips
            // checking that byte picks up the wrong address.
            datagram = Datagram(GatewayReply::kMinSize, 0xAB, kWrongAddress);
            break;
        case HostileMode::Oversized:
            datagram = Datagram(kOversizedSize, gateway::CmdBootload, kWrongAddress);
            break;
        case HostileMode::Flood:
            // Same size, command and address as the genuine reply, so only the number of datagrams
            // is unusual.
            datagram = Datagram(options.replySize, gateway::CmdBootload, address);
            break;
        case HostileMode::None:
            return;
    }
    // Stops at the first datagram the cap refuses, so the logged count can be below hostileCount.
    // In Short mode it can be one above, since the 0xAB datagram counts too: 5 asked for gives 6,
    // while the logged length is that of the short one.
    for (int i = 0; i < options.hostileCount && SendCounted(datagram, to.host); ++i) ++sent;
    log.Write(log.Line("hostile")
                  .Str("outcome", HostileName(options.hostile))
                  .Str("to", EndpointText(to.host, options.replyPort))
                  .Int("len", static_cast<long long>(datagram.size()))
                  .Int("count", sent));
}

}  // namespace sim
