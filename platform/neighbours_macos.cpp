// The neighbour table on macOS, which has no /proc: the routing table's link-layer entries
// (sysctl NET_RT_FLAGS with RTF_LLINFO), as arp -a reads them. Built on macOS only.
#include <net/if_dl.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/sysctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

// The routing messages pad each address to a multiple of 4 bytes.
std::size_t Padded(std::size_t length) {
    return length > 0 ? 1 + ((length - 1) | (sizeof(std::uint32_t) - 1)) : sizeof(std::uint32_t);
}

}  // namespace

bool NeighbourMac(unsigned index, Ipv4 address, std::uint8_t (&mac)[6]) {
    if (index == 0) return false;
    int mib[6] = {CTL_NET, PF_ROUTE, 0, AF_INET, NET_RT_FLAGS, RTF_LLINFO};
    std::size_t size = 0;
    if (sysctl(mib, 6, nullptr, &size, nullptr, 0) != 0) return false;
    // Room for entries the table gains between the two calls.
    std::vector<char> buf(size + size / 4 + 1024);
    size = buf.size();
    if (sysctl(mib, 6, buf.data(), &size, nullptr, 0) != 0) return false;
    for (std::size_t at = 0; at + sizeof(rt_msghdr) <= size;) {
        rt_msghdr rtm;
        std::memcpy(&rtm, buf.data() + at, sizeof rtm);
        if (rtm.rtm_msglen < sizeof rtm || at + rtm.rtm_msglen > size) return false;
        const char* addresses = buf.data() + at + sizeof rtm;
        const std::size_t room = rtm.rtm_msglen - sizeof rtm;
        at += rtm.rtm_msglen;
        // The destination (a sockaddr_inarp, which begins as a sockaddr_in), then the
        // gateway: the entry's link-layer address.
        sockaddr_in sin;
        if (room < sizeof sin || !(rtm.rtm_addrs & RTA_DST) || !(rtm.rtm_addrs & RTA_GATEWAY))
            continue;
        std::memcpy(&sin, addresses, sizeof sin);
        if (sin.sin_family != AF_INET || std::memcmp(&sin.sin_addr, address.octet, 4) != 0)
            continue;
        const std::size_t dl = Padded(sin.sin_len);
        sockaddr_dl sdl;
        if (room < dl + sizeof sdl) continue;
        std::memcpy(&sdl, addresses + dl, sizeof sdl);
        if (sdl.sdl_family != AF_LINK || sdl.sdl_index != index) continue;
        // An entry still being resolved has no link-layer address yet; one that failed is a
        // rejecting route.
        // The link-layer address follows the interface's name, in the message itself (a long
        // name runs past the struct's own bytes).
        const std::size_t lladdr = dl + offsetof(sockaddr_dl, sdl_data) + sdl.sdl_nlen;
        if (sdl.sdl_alen != 6 || (rtm.rtm_flags & RTF_REJECT) || room < lladdr + 6) return false;
        std::memcpy(mac, addresses + lladdr, 6);
        return true;
    }
    return false;
}

}  // namespace platform
