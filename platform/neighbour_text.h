// The reading of the kernel's ARP table as Linux lists it in /proc/net/arp, apart from the
// file, so that it is tested on every OS. A heading, then one entry a line:
//   IP address       HW type     Flags       HW address            Mask     Device
//   10.9.0.2         0x1         0x2         02:00:00:0a:00:02     *        mb
// Flags 0x2 (ATF_COM) marks an entry whose link-layer address is known (reachable, stale,
// being confirmed or permanent); an entry being resolved or one that failed lacks it and shows
// 00:00:00:00:00:00.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

inline constexpr unsigned kArpComplete = 0x2;  // ATF_COM

// Reads "02:00:00:0a:00:02" (six two-digit hex numbers, either case) into `mac`.
inline bool ReadColonMac(std::string_view text, std::uint8_t (&mac)[6]) {
    if (text.size() != 17) return false;
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (int k = 0; k < 6; ++k) {
        const int hi = digit(text[3 * k]), lo = digit(text[3 * k + 1]);
        if (hi < 0 || lo < 0 || (k < 5 && text[3 * k + 2] != ':')) return false;
        mac[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// The link-layer address of the complete entry for `address` on the link `device` in `table`
// (the text of /proc/net/arp): true with `mac` filled, false when there is none.
//   "...\n10.9.0.2  0x1  0x2  02:00:00:0a:00:02  *  mb\n", 10.9.0.2, "mb" -> true
//   the same with flags 0x0, or device "mc", or address 10.9.0.3       -> false
inline bool ArpTableMac(std::string_view table, Ipv4 address, std::string_view device,
                        std::uint8_t (&mac)[6]) {
    char ip[16];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", address.octet[0], address.octet[1],
                  address.octet[2], address.octet[3]);
    bool heading = true;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        if (heading) {
            heading = false;
            continue;
        }
        // IP address, HW type, Flags, HW address, Mask, Device.
        std::string_view field[6];
        int n = 0;
        while (n < 6) {
            const std::size_t b = line.find_first_not_of(" \t");
            if (b == std::string_view::npos) break;
            line.remove_prefix(b);
            const std::size_t e = std::min(line.find_first_of(" \t"), line.size());
            field[n++] = line.substr(0, e);
            line.remove_prefix(e);
        }
        if (n < 6 || field[0] != ip || field[5] != device) continue;
        const std::string flags(field[2]);
        char* rest = nullptr;
        const unsigned long bits = std::strtoul(flags.c_str(), &rest, 16);
        if (rest == flags.c_str() || *rest != '\0') return false;
        return (bits & kArpComplete) != 0 && ReadColonMac(field[3], mac);
    }
    return false;
}

}  // namespace platform
