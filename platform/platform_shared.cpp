// The calls whose body is one on both systems: only the header that declares the socket
// functions differs. Built into the POSIX and the Win32 backend alike.
#include "platform/platform.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstring>

namespace platform {

Ipv4 InetAddr(const char* text) {
    const auto a = inet_addr(text);  // in_addr_t here, unsigned long on Windows: 4 bytes both
    static_assert(sizeof a >= 4);
    Ipv4 out{};
    std::memcpy(out.octet, &a, 4);
    return out;
}

bool ParseIpv4(const char* text, Ipv4& out) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    std::memcpy(out.octet, &a, 4);
    return true;
}

}  // namespace platform
