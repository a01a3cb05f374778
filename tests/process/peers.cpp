/*
 * Plays the sim's peers over sockets and builds the bytes they exchange. UdpClient keeps one bound
 * socket for replies and opens another for each send, so it is listening before its first request
 * leaves. TcpClient appends to two buffers, `sent` and `received`, for its whole life;
 * ReceiveUntil fills the second, and Messages decodes it from the start without consuming it.
 * Fetch needs neither class: it connects, sends and reads in one call.
 */
#include "tests/process/peers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "gateway/datagrams.h"

namespace harness {

std::string Hex(const Bytes& b) { return gateway::HexText(b.data(), b.size()); }

// `args` must fit in kSize - 1 bytes. Request(5, {1, 2}) gives 05 01 02 and zeros to the end.
Bytes Request(std::uint8_t command, const Bytes& args) {
    Bytes msg(gateway::GatewayRequest::kSize, 0);
    msg[0] = command;
    std::copy(args.begin(), args.end(), msg.begin() + 1);
    return msg;
}

Bytes Framed(const Bytes& payload) {
    tcplink::FrameCodec codec;
    int size = 0;
    const std::uint8_t* f = codec.Encode(payload.data(), static_cast<int>(payload.size()), size);
    // A payload the codec refuses gives an empty result, not a failure.
    return f ? Bytes(f, f + size) : Bytes{};
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

UdpClient::UdpClient() : replies(platform::OpenUdpSocket()) {
    EXPECT_TRUE(platform::Bind(replies.Get(), platform::kAnyAddress, gateway::kReplyPort));
}

void UdpClient::Send(platform::Ipv4 to, const Bytes& msg) {
    platform::UniqueSocket s(platform::OpenUdpSocket());
    // A datagram socket may send to a broadcast address only once this is set, and `to` can be
    // one.
    EXPECT_TRUE(platform::SetBroadcast(s.Get()));
    EXPECT_EQ(platform::SendTo(s.Get(), msg.data(), static_cast<int>(msg.size()), to,
                               gateway::kRequestPort),
              static_cast<int>(msg.size()));
}

std::optional<Bytes> UdpClient::Next(int timeoutMs) {
    if (!platform::WaitReadable(replies.Get(), timeoutMs)) return std::nullopt;
    // Larger than any UDP payload, so no datagram is cut short. An empty datagram comes back as an
    // empty value, distinct from the nullopt of a timeout or an error.
    Bytes buf(65536);
    int n = platform::ReceiveDatagram(replies.Get(), buf.data(), static_cast<int>(buf.size()));
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

// The quiet time starts again with each datagram: with 200 ms and arrivals at 0, 150 and 300 ms it
// returns at about 500 ms.
std::vector<Bytes> UdpClient::Collect(int quietMs) {
    std::vector<Bytes> all;
    while (std::optional<Bytes> d = Next(quietMs)) all.push_back(std::move(*d));
    return all;
}

TcpClient::TcpClient(std::uint16_t port) : s(platform::OpenTcpSocket()) {
    connected = platform::Connect(s.Get(), platform::kLoopbackAddress, port);
}

void TcpClient::SendFrame(const Bytes& payload) {
    int size = 0;
    const std::uint8_t* frame =
        codec.Encode(payload.data(), static_cast<int>(payload.size()), size);
    ASSERT_NE(frame, nullptr);
    // Recorded before the send, so `sent` holds the whole frame even when the send fails.
    sent.insert(sent.end(), frame, frame + size);
    ASSERT_EQ(platform::Send(s.Get(), frame, size, 0), size);
}

bool TcpClient::SendRaw(const std::string& bytes) {
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    const int size = static_cast<int>(bytes.size());
    return platform::Send(s.Get(), bytes.data(), size, 0) == size;
}

int TcpClient::ReceiveUntil(std::size_t enough, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `enough` counts all bytes since the connection began, not new ones: with 10 already
    // received, asking for 10 returns 1 at once. As 1 also means that time ran out, compare
    // received.size() to tell them apart. The short waits let the deadline be checked again.
    while (received.size() < enough && std::chrono::steady_clock::now() < until) {
        if (!platform::WaitReadable(s.Get(), 20)) continue;
        std::uint8_t buf[4096];
        int n = platform::Receive(s.Get(), buf, sizeof buf);
        if (n <= 0) return n;
        received.insert(received.end(), buf, buf + n);
    }
    return 1;
}

std::vector<Bytes> TcpClient::Messages(tcplink::FrameCodec& rx) const {
    std::vector<Bytes> out;
    int index = 0, size = 0;
    // `index` lives outside the loop so that each call goes on where the last one stopped.
    while (const std::uint8_t* m =
               rx.Decode(received.data(), index, static_cast<int>(received.size()), size)) {
        out.emplace_back(m, m + size);
    }
    return out;
}

std::string Fetch(const std::string& request, std::uint16_t port) {
    platform::UniqueSocket s(platform::OpenTcpSocket());
    std::string response;
    if (platform::Connect(s.Get(), platform::kLoopbackAddress, port)) {
        platform::Send(s.Get(), request.data(), static_cast<int>(request.size()), 0);
        char buf[4096];
        // Ends when the peer closes, on an error or after 2 seconds of silence; a failed
        // connection leaves the response empty.
        while (platform::WaitReadable(s.Get(), 2000)) {
            int n = platform::Receive(s.Get(), buf, sizeof buf);
            if (n <= 0) break;
            response.append(buf, static_cast<std::size_t>(n));
        }
    }
    return response;
}

}  // namespace harness
