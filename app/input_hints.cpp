#include "app/input_hints.h"

#include <cstdio>
#include <cstring>

namespace app {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr int kMacOctets = 6;

}  // namespace

std::string MacNotationHint(const char* word) {
    // Six groups of one or two hex digits, all split by the same one of ':', '-' or '.'.
    unsigned octets[kMacOctets] = {};
    const char* p = word;
    char separator = '\0';
    for (int k = 0; k < kMacOctets; ++k) {
        if (k == 1) separator = *p;
        if (k > 0) {
            if (separator == '\0' || std::strchr(":-.", separator) == nullptr) return "";
            if (*p++ != separator) return "";
        }
        int digits = 0;
        for (int v; digits < 2 && (v = HexValue(*p)) >= 0; ++digits, ++p) {
            octets[k] = octets[k] * 16 + static_cast<unsigned>(v);
        }
        if (digits == 0) return "";
    }
    if (*p != '\0') return "";
    char line[160];
    std::snprintf(line, sizeof line,
                  "vendrel: -setmac takes six decimal numbers between dots: %s is written "
                  "%u.%u.%u.%u.%u.%u\n",
                  word, octets[0], octets[1], octets[2], octets[3], octets[4], octets[5]);
    return line;
}

std::string MulticastMacWarning(const std::uint8_t* mac) {
    if ((mac[0] & 0x01) == 0) return "";
    char line[256];
    std::snprintf(line, sizeof line,
                  "vendrel: warning: %u.%u.%u.%u.%u.%u is a multicast MAC address (its first "
                  "number is odd), which a device should not take as its own; a locally "
                  "administered unicast address begins with 2, 6, 10, 14, ... (such as "
                  "2.0.0.0.0.25)\n",
                  mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return line;
}

std::string CanRateHint(const char* word) {
    // The word is the user's and may be long: it is named only when it is short.
    std::string line = "vendrel: -setcan takes 1000 or 500 (kbit/s)";
    if (std::strlen(word) <= 16) line += std::string(", not \"") + word + "\"";
    return line + "\n";
}

}  // namespace app
