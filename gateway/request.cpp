/*
 * Builds and reads the 104-byte request around one table, kCommands, which gives each command its
 * name and the bytes it needs. ComposeRequest writes only the command byte and that command's
 * fields into the caller's buffer, so motor entries stored there with PutSettingName and
 * PutSettingValue survive it. ReadRequest goes the other way and checks the length against the
 * table before it touches a field. RequestFields prints what ReadRequest decoded, then takes the
 * motor block straight from the message, as RequestValues has no place for it.
 */
#include "gateway/request.h"

#include <cstdio>
#include <cstring>

#include "gateway/datagrams.h"

namespace gateway {
namespace {

using Block = MotorSettingsBlock;

struct CommandRow {
    std::uint8_t command;
    std::size_t length;  // the request bytes it reads
    const char* name;
};

// Each length ends just past the command's last field: router 9 + 4 = 13, MAC 1 + 6 = 7, CAN code
// 1 + 1 = 2. A new command with arguments needs a row here and a case in both switches below;
// without the row its length falls back to 1 and ReadRequest would accept a datagram too short for
// its fields.
constexpr CommandRow kCommands[] = {
    {CmdBootload, 1, "boot-load request (finds the gateway)"},
    {CmdReset, 1, "reset all settings to their defaults"},
    {CmdSetIp, GatewayRequest::kRouter + 4, "set IP address, network mask, router"},
    {CmdSetMac, GatewayRequest::kMac + 6, "set MAC address"},
    {CmdSetCan, GatewayRequest::kCanCode + 1, "set CAN bit rate"},
    {CmdSetMotors, GatewayRequest::kSize, "set motor settings"},
};

const CommandRow* Find(std::uint8_t command) {
    for (const CommandRow& row : kCommands) {
        if (row.command == command) return &row;
    }
    return nullptr;
}

// `format` may use up to three unsigned conversions; spare arguments are ignored. Text past 95
// characters is cut.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

// A setting name: printable characters as they are, any other byte as \xHH; a zero byte ends it.
std::string Name(const std::uint8_t* name) {
    std::string s;
    // The size is tested before the byte, because a six-character name has no terminator and the
    // next slot follows directly.
    for (std::size_t k = 0; k < Block::kNameSize && name[k] != 0; ++k) {
        // Quote and backslash are escaped too, since RequestFields prints the name in quotes: a"b
        // shows as a\x22b.
        if (name[k] >= 0x20 && name[k] < 0x7F && name[k] != '"' && name[k] != '\\') {
            s += static_cast<char>(name[k]);
        } else {
            s += Format("\\x%02X", name[k]);
        }
    }
    return s;
}

const char* CanRate(std::uint8_t code) {
    if (code == kCan1000) return " (1000 kbit/s)";
    if (code == kCan500) return " (500 kbit/s)";
    return "";
}

}  // namespace

// `m` must be 0..2 and is not checked: entry 3 would start at 32 + 54 = 86, on the setting values.
void PutSettingName(std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m, const char* text) {
    std::uint8_t* name = msg + Block::SettingName(m, 0);
    // Clears the tail of a longer earlier name; otherwise "VEL" over "POSITI" would read "VELITI".
    std::memset(name, 0, Block::kNameSize);
    for (std::size_t k = 0; k < Block::kNameSize && text[k] != '\0'; ++k) {
        name[k] = static_cast<std::uint8_t>(text[k]);
    }
}

void PutSettingValue(std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m,
                     std::uint16_t value) {
    std::uint8_t* field = msg + Block::SettingValue(m, 0);
    field[0] = static_cast<std::uint8_t>(value & 0xFF);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t SettingValueOf(const std::uint8_t (&msg)[GatewayRequest::kSize], std::size_t m) {
    const std::uint8_t* field = msg + Block::SettingValue(m, 0);
    return static_cast<std::uint16_t>(field[0] | field[1] << 8);
}

std::size_t RequestLength(std::uint8_t command) {
    const CommandRow* row = Find(command);
    // Even an unknown command needs its own byte, which is what makes ReadRequest refuse an empty
    // datagram (0 < 1).
    return row != nullptr ? row->length : 1;
}

const char* CommandName(std::uint8_t command) {
    const CommandRow* row = Find(command);
    return row != nullptr ? row->name : "unknown";
}

void ComposeRequest(const RequestValues& v, std::uint8_t (&msg)[GatewayRequest::kSize]) {
    msg[GatewayRequest::kCommand] = v.command;
    switch (v.command) {
        case CmdSetIp:
            PutOctetsReversed(msg + GatewayRequest::kIp, v.ip.octet, 4);
            PutOctetsReversed(msg + GatewayRequest::kMask, v.mask.octet, 4);
            PutOctetsReversed(msg + GatewayRequest::kRouter, v.router.octet, 4);
            break;
        case CmdSetMac:
            PutOctetsReversed(msg + GatewayRequest::kMac, v.mac, 6);
            break;
        case CmdSetCan:
            msg[GatewayRequest::kCanCode] = v.canCode;
            break;
        default:
            break;  // the command byte alone, or the motor block as it stands
    }
}

bool ReadRequest(const std::uint8_t* data, std::size_t len, RequestValues& v) {
    // Reset first, so a reused `v` shows no fields of an earlier request, even when the read
    // fails.
    v = RequestValues{};
    v.command = len > 0 ? data[GatewayRequest::kCommand] : 0;
    if (len < RequestLength(v.command)) return false;
    // A field travels last number first; turning it round gives the dotted order back.
    switch (v.command) {
        case CmdSetIp:
            PutOctetsReversed(v.ip.octet, data + GatewayRequest::kIp, 4);
            PutOctetsReversed(v.mask.octet, data + GatewayRequest::kMask, 4);
            PutOctetsReversed(v.router.octet, data + GatewayRequest::kRouter, 4);
            break;
        case CmdSetMac:
            PutOctetsReversed(v.mac, data + GatewayRequest::kMac, 6);
            break;
        case CmdSetCan:
            v.canCode = data[GatewayRequest::kCanCode];
            break;
        default:
            break;
    }
    return true;
}

std::string RequestFields(const std::uint8_t (&msg)[GatewayRequest::kSize]) {
    RequestValues v;
    ReadRequest(msg, sizeof msg, v);  // a whole request holds every field
    std::string s = Format("  command  0x%02X ", v.command) + CommandName(v.command) + "\n";
    if (v.command == CmdSetIp) {
        s += "  ip       " + AddressText(v.ip) + "\n";
        s += "  mask     " + AddressText(v.mask) + "\n";
        s += "  router   " + AddressText(v.router) + "\n";
    } else if (v.command == CmdSetMac) {
        s += "  mac      " + DottedText(v.mac, 6) + "\n";
    } else if (v.command == CmdSetCan) {
        s += Format("  CAN code 0x%02X", v.canCode) + CanRate(v.canCode) + "\n";
    }
    // The motor block is listed whatever the command, as every whole request has room for it.
    const std::uint8_t marker = msg[Block::kMarker];
    const std::uint8_t count = msg[Block::kMotorCount];
    if (marker != Block::kMarkerValue) {
        s += "  motors   none (marker 0x00)\n";
        return s;
    }
    s += Format("  motors   marker 0x%02X, %u entr", marker, count) + (count == 1 ? "y" : "ies") +
         "\n";
    // The count is a raw byte from the message, up to 255, so the second bound keeps the reads
    // inside: a fourth entry's value would sit at 86 + 18 = 104, past the end.
    for (std::size_t m = 0; m < count && m < Block::kMaxMotors; ++m) {
        s += Format("  motor %u  byte1 0x%02X  byte2 0x%02X  name \"", static_cast<unsigned>(m + 1),
                    msg[Block::MotorByte1(m)], msg[Block::MotorByte2(m)]) +
             Name(msg + Block::SettingName(m, 0)) +
             Format("\"  value 0x%04X\n", SettingValueOf(msg, m));
    }
    return s;
}

}  // namespace gateway
