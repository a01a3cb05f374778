// The two UDP datagrams a gateway speaks: the 104-byte GatewayRequest sent to port 50026
// (gateway/request.h) and the GatewayReply received on port 50027, with the address texts both
// use. Every byte position lives in these two headers and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/request.h"
#include "platform/platform.h"

namespace gateway {

inline constexpr std::uint16_t kReplyPort = 50027;  // gateways answer here

// GatewayReply, as the listener reads it: at most kMaxSize bytes; a longer datagram is no
// gateway's answer and is passed over.
struct GatewayReply {
    static constexpr std::size_t kMaxSize = 256;
    static constexpr std::size_t kCommand = 0;   // 0xAA answers a CmdBootload
    static constexpr std::size_t kAddress = 20;  // bytes 20..23, last dotted number first
    static constexpr std::size_t kMinSize = 24;  // a reply that carries its address
};

// Room for a dotted IPv4 text: at most 15 characters and the terminator.
inline constexpr std::size_t kAddressTextSize = 16;

// Lower-case hex of `n` bytes, two digits a byte: {0xAA, 0x01} -> "aa01".
std::string HexText(const std::uint8_t* data, std::size_t n);

// Lower-case hex of `n` bytes with a colon between bytes, as link-layer addresses are written:
// {0x02, 0x00, 0x0A} -> "02:00:0a".
std::string ColonHexText(const std::uint8_t* data, std::size_t n);

// Dotted decimal text of `n` octets, first number first: {1, 2, 3, 4, 5, 6}, 6 -> "1.2.3.4.5.6".
std::string DottedText(const std::uint8_t* octets, std::size_t n);

// Dotted decimal text of an address: {127, 0, 0, 1} -> "127.0.0.1".
std::string AddressText(platform::Ipv4 a);

// Writes the octets o[0..n-1] (first dotted number first) into a field last number first.
void PutOctetsReversed(std::uint8_t* field, const std::uint8_t* octets, std::size_t n);

// True when an IPv4 address (o[0] its first dotted number) names one host: not in 0.0.0.0/8
// (this host or network), 224.0.0.0/4 (multicast) or 240.0.0.0/4 (reserved, the limited
// broadcast among them). Loopback addresses are unicast.
//   192.168.2.25, 127.0.0.1 -> true   0.0.0.0, 224.0.0.1, 239.255.255.250, 240.0.0.1 -> false
bool IsUnicastAddress(const std::uint8_t* o);

// Reply decoding: true when `data` is a boot-load reply that carries a unicast address, which is
// then written to `text` as "%d.%d.%d.%d" (7 to 15 characters and a terminator). A reply naming
// any other address would send the configuration to a group, the segment or this host.
bool DecodeReply(const std::uint8_t* data, std::size_t len, char (&text)[kAddressTextSize]);

// Makes the reply a gateway sends: byte 0 = 0xAA and its address in bytes 20..23.
void ComposeReply(std::uint8_t (&reply)[GatewayReply::kMinSize], const std::uint8_t address[4]);

}  // namespace gateway
