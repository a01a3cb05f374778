#include "gateway/datagrams.h"

#include <cstring>

namespace gateway {

std::string HexText(const std::uint8_t* data, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

std::string ColonHexText(const std::uint8_t* data, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) s += ':';
        s += HexText(data + i, 1);
    }
    return s;
}

std::string DottedText(const std::uint8_t* octets, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) s += '.';
        s += std::to_string(octets[i]);
    }
    return s;
}

std::string AddressText(platform::Ipv4 a) { return DottedText(a.octet, 4); }

void PutOctetsReversed(std::uint8_t* field, const std::uint8_t* octets, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) field[i] = octets[n - 1 - i];
}

bool IsUnicastAddress(const std::uint8_t* o) {
    constexpr std::uint8_t kFirstMulticast = 224;  // 224..239 multicast, 240..255 reserved
    return o[0] != 0 && o[0] < kFirstMulticast;
}

// The length is tested before any byte is read, and text is left untouched when the result is
// false.
bool DecodeReply(const std::uint8_t* data, std::size_t len, char (&text)[kAddressTextSize]) {
    // A reply shorter than 24 bytes never carried its address bytes: it does not count.
    if (len < GatewayReply::kMinSize || data[GatewayReply::kCommand] != CmdBootload) return false;
    const std::uint8_t* a = data + GatewayReply::kAddress;
    const std::uint8_t octets[4] = {a[3], a[2], a[1], a[0]};
    if (!IsUnicastAddress(octets)) return false;
    const std::string dotted = DottedText(octets, 4);  // 7 to 15 characters
    std::memcpy(text, dotted.c_str(), dotted.size() + 1);
    return true;
}

void ComposeReply(std::uint8_t (&reply)[GatewayReply::kMinSize], const std::uint8_t address[4]) {
    std::memset(reply, 0, sizeof reply);
    reply[GatewayReply::kCommand] = CmdBootload;
    PutOctetsReversed(reply + GatewayReply::kAddress, address, 4);
}

}  // namespace gateway
