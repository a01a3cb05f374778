#include "sim/stream.h"

#include <cstdio>

namespace sim {

bool SendAll(platform::Socket s, const void* data, int len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (len > 0) {
        int n = platform::Send(s, p, len, 0);
        if (n <= 0) return false;
        p += n;
        len -= n;
    }
    return true;
}

platform::Socket ListenOn(std::uint16_t port, const char* what) {
    platform::Socket s = platform::OpenTcpSocket();
    if (s != platform::kInvalidSocket && platform::SetReuseAddress(s) &&
        platform::Bind(s, platform::kAnyAddress, port) && platform::Listen(s, 8)) {
        return s;
    }
    std::fprintf(stderr, "vendrel-sim: cannot listen on %s port %u (error %d)\n", what,
                 unsigned{port}, platform::LastSocketError());
    platform::CloseSocket(s);
    return platform::kInvalidSocket;
}

platform::Socket AcceptUntil(platform::Socket listener, const std::atomic<bool>& stop,
                             platform::Ipv4* peer) {
    while (!stop.load()) {
        if (!platform::WaitReadable(listener, kPollMs)) continue;
        platform::Socket conn = platform::Accept(listener, peer);
        if (conn != platform::kInvalidSocket) return conn;
    }
    return platform::kInvalidSocket;
}

}  // namespace sim
