// UDPs: the utility's UDP endpoint toward gateways. It listens on port 50027 for replies on its
// own thread, counts them and keeps the address of the latest; it sends requests by broadcast or
// to one gateway, each through a short-lived socket of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "gateway/datagrams.h"
#include "platform/platform.h"

namespace gateway {

// Where a finder listens and sends. The defaults are the gateway's fixed ports; tests point a
// finder at loopback and ports of their own.
struct FinderEndpoints {
    platform::Ipv4 listenAddress = platform::kAnyAddress;
    std::uint16_t listenPort = kReplyPort;
    platform::Ipv4 broadcastAddress = platform::kBroadcastAddress;
    std::uint16_t requestPort = kRequestPort;
};

class UDPs {
public:
    UDPs();
    explicit UDPs(const FinderEndpoints& endpoints);
    UDPs(const UDPs&) = delete;
    UDPs& operator=(const UDPs&) = delete;

    virtual void Reserved(std::uint32_t) {}
    // Wakes and joins the listener, then closes the listening socket.
    virtual ~UDPs();

    // Sends the 104 bytes of `msg` to the broadcast address. -1 when no socket or no broadcast
    // permission could be had; 0 otherwise, also after a failed send (which prints its line).
    int SendBroadcastRequest(const std::uint8_t* msg);
    // Sends the 104 bytes of `msg` to the gateway at `ipText`. -1 when no socket; else 0.
    int SendRequest(const char* ipText, const std::uint8_t* msg);

    int GetReplyCount() const { return replyCount.load(std::memory_order_acquire); }
    // Copies the address text of the latest reply (empty before the first one).
    void GetGatewayIp(char (&out)[kAddressTextSize]) const;

    // False when the socket, the bind or the listener thread failed: no reply can ever count.
    bool IsListening() const { return listening; }
    std::uint16_t ListenPort() const;

private:
    int ListenThread();
    int SendTo(platform::Ipv4 to, const std::uint8_t* msg, bool broadcast);

    FinderEndpoints endpoints;
    platform::Socket listenSocket = platform::kInvalidSocket;
    std::thread listener;
    std::atomic<int> replyCount{0};
    mutable std::mutex textLock;
    char ipText[32] = {};
    std::atomic<bool> stopping{false};
    bool listening = false;
};

}  // namespace gateway
