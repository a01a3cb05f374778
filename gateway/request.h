// The GatewayRequest datagram, both halves: the utility composes it and a gateway reads it. Its
// byte positions, the commands it carries and the bytes each command reads live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace gateway {

inline constexpr std::uint16_t kRequestPort = 50026;  // gateways listen here

enum GatewayCommand : std::uint8_t {
    CmdBootload = 0xAA,
    CmdSetMac = 0xA1,
    CmdSetIp = 0xA2,
    CmdReset = 0xA3,
    CmdSetCan = 0xA4,
    CmdSetMotors = 0xA5,
};

// GatewayRequest: one datagram of exactly kSize bytes.
struct GatewayRequest {
    static constexpr std::size_t kSize = 104;
    static constexpr std::size_t kCommand = 0;  // a GatewayCommand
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
static_assert(MotorSettingsBlock::kMarker == GatewayRequest::kMotorBlock);

// The setting name of motor entry `m` (slot 0): up to six characters, zero-padded; a longer
// text fills all six, with no terminator.
//   "VEL" -> 56 45 4C 00 00 00   "POSITION" -> 50 4F 53 49 54 49
void PutSettingName(std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m, const char* text);

// The setting value of motor entry `m` (slot 0), 16 bits low byte first: 0x03E8 -> E8 03.
void PutSettingValue(std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m,
                     std::uint16_t value);
std::uint16_t SettingValueOf(const std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m);

// The CAN bit-rate codes of CmdSetCan.
inline constexpr std::uint8_t kCan1000 = 0x1A;
inline constexpr std::uint8_t kCan500 = 0x1C;

// What a request carries besides its motor block, each address first dotted number first. A
// command carries only its own fields; the others stay zero when a request is read.
struct RequestValues {
    std::uint8_t command = 0;  // a GatewayCommand, or whatever byte a datagram brings
    platform::Ipv4 ip{};       // CmdSetIp
    platform::Ipv4 mask{};
    platform::Ipv4 router{};
    std::uint8_t mac[6] = {};  // CmdSetMac
    std::uint8_t canCode = 0;  // CmdSetCan
};

// The request bytes `command` reads, its command byte included; 1 for a command without
// arguments and for a byte that is no command. CmdSetMotors reads the whole request.
//   CmdSetIp -> 13   CmdSetMac -> 7   CmdSetCan -> 2   CmdSetMotors -> 104   CmdReset, 0x00 -> 1
std::size_t RequestLength(std::uint8_t command);

// What a command does, in a few words; "unknown" for a byte that is no command.
//   CmdSetCan -> "set CAN bit rate"   0x00 -> "unknown"
const char* CommandName(std::uint8_t command);

// Writes `v.command` and the argument bytes that command carries into `msg`. Every other byte
// stands as it was: the motor block is the one "-setmot" wrote, and a field of another command
// keeps what it held.
//   CmdSetIp, 192.168.2.25 255.255.255.0 192.168.2.1 -> A2 19 02 A8 C0 00 FF FF FF 01 02 A8 C0
void ComposeRequest(const RequestValues& v, std::uint8_t (&msg)[GatewayRequest::kSize]);

// Reads the command of `len` bytes and the fields it carries into `v`. False, with `v` holding
// only the command, when the datagram is shorter than the command reads (an empty one reads as
// command 0x00 and is too short for it).
bool ReadRequest(const std::uint8_t* data, std::size_t len, RequestValues& v);

// The named fields of a whole request, one line each, as a gateway reads them.
//   A4 1C ...  -> "  command  0xA4 set CAN bit rate\n  CAN code 0x1C (500 kbit/s)\n  motors ..."
std::string RequestFields(const std::uint8_t (&msg)[GatewayRequest::kSize]);

}  // namespace gateway
