// The two UDP datagrams a gateway speaks: the 104-byte GatewayRequest sent to port 50026 and
// the GatewayReply received on port 50027. Every byte position lives here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace gateway {

inline constexpr std::uint16_t kRequestPort = 50026;  // gateways listen here
inline constexpr std::uint16_t kReplyPort = 50027;    // gateways answer here

enum GatewayCommand : std::uint8_t {
    CmdBootload = 0xAA,
    CmdSetMac = 0xA1,
    CmdSetIp = 0xA2,
    CmdReset = 0xA3,
    CmdSetCan = 0xA4,
    CmdSetMotors = 0xA5,
};

// GatewayRequest: one datagram of exactly kRequestSize bytes.
struct GatewayRequest {
    static constexpr std::size_t kSize = 104;
    static constexpr std::size_t kCommand = 0;  // a GatewayCommand
    static constexpr std::size_t kArgs = 1;     // bytes 1..12, by command
    // CmdSetIp: address, mask and router, each last dotted number first.
    static constexpr std::size_t kIp = 1;
    static constexpr std::size_t kMask = 5;
    static constexpr std::size_t kRouter = 9;
    // CmdSetMac: six octets, last number first.
    static constexpr std::size_t kMac = 1;
    // CmdSetCan: the bit-rate code.
    static constexpr std::size_t kCanCode = 1;
    // MotorSettingsBlock, bytes 24..103.
    static constexpr std::size_t kMotorBlock = 24;
    static constexpr std::size_t kMotorBlockSize = 80;
};

// MotorSettingsBlock positions, as request byte numbers. m = entry 0..2, s = slot 0..2.
struct MotorSettingsBlock {
    static constexpr std::size_t kMarker = 24;        // 0x5A once "-setmot" was read
    static constexpr std::size_t kMotorCount = 25;    // entries filled, 0..3
    static constexpr std::size_t kMotorByte1 = 26;    // + m
    static constexpr std::size_t kMotorByte2 = 29;    // + m
    static constexpr std::size_t kSettingName = 32;   // + 18m + 6s, 6 characters
    static constexpr std::size_t kSettingValue = 86;  // + 6m + 2s, 16-bit little-endian
    static constexpr std::size_t kNameSize = 6;
    static constexpr std::size_t kMaxMotors = 3;
    static constexpr std::size_t kSlots = 3;
    static constexpr std::uint8_t kMarkerValue = 0x5A;  // 'Z'

    static constexpr std::size_t MotorByte1(std::size_t m) { return kMotorByte1 + m; }
    static constexpr std::size_t MotorByte2(std::size_t m) { return kMotorByte2 + m; }
    static constexpr std::size_t SettingName(std::size_t m, std::size_t s) {
        return kSettingName + 18 * m + kNameSize * s;
    }
    static constexpr std::size_t SettingValue(std::size_t m, std::size_t s) {
        return kSettingValue + 6 * m + 2 * s;
    }
};
static_assert(MotorSettingsBlock::SettingValue(2, 2) + 2 == GatewayRequest::kSize);
static_assert(MotorSettingsBlock::SettingName(2, 2) + 6 == MotorSettingsBlock::kSettingValue);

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
