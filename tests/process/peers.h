// The peers of the simulated gateway on loopback: the utility's side of the UDP exchange, a
// framed TCP client, and one-shot HTTP requests; and the bytes they send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "platform/platform.h"

namespace harness {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hex, two digits a byte: {0xAA, 0x01} -> "aa01", as the sim's log writes bytes.
std::string Hex(const Bytes& b);
// A 104-byte request: the command byte, then `args` from byte 1 on, zero elsewhere.
Bytes Request(std::uint8_t command, const Bytes& args = {});
// The frame the project's codec makes of `payload`.
Bytes Framed(const Bytes& payload);
Bytes Concat(const std::vector<Bytes>& parts);

// The utility's side of the UDP exchange: replies arrive on port 50027, requests leave from a
// fresh socket each, as the finder sends them.
class UdpClient {
  public:
    UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    void Send(platform::Ipv4 to, const Bytes& msg);
    std::optional<Bytes> Next(int timeoutMs);
    // Everything that arrives until nothing has come for `quietMs`.
    std::vector<Bytes> Collect(int quietMs);

  private:
    platform::UniqueSocket replies;
};

// A TCP peer of the sim on loopback.
class TcpClient {
  public:
    explicit TcpClient(std::uint16_t port);
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool Connected() const { return connected; }
    void SendFrame(const Bytes& payload);
    // Sends bytes as they are; false when not all of them went.
    bool SendRaw(const std::string& bytes);
    // Receives until `enough` bytes came, the peer ended (0) or failed (-1), or time ran out (1).
    int ReceiveUntil(std::size_t enough, int timeoutMs);
    // The messages in what was received, through a fresh receiver.
    std::vector<Bytes> Messages(tcplink::FrameCodec& rx) const;

    Bytes sent, received;

  private:
    platform::UniqueSocket s;
    bool connected = false;
    tcplink::FrameCodec codec;
};

// Sends one request to the sim's web page and returns the whole response.
std::string Fetch(const std::string& request, std::uint16_t port = 80);

}  // namespace harness
