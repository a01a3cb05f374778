#include "app/dry_run.h"

#include <cstdio>

#include "app/words.h"
#include "link/frame_codec.h"
#include "link/password_command.h"

namespace app {
namespace {

using gateway::GatewayRequest;
using gateway::MotorSettingsBlock;

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0,
                   unsigned e = 0) {
    // Longer text would be cut at 159 characters without notice, so a new format must fit with its
    // numbers filled in.
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d, e);
    return line;
}

// A field written last number first, as dotted decimal in the order typed.
std::string Dotted(const std::uint8_t* field, std::size_t n) {
    std::string s;
    for (std::size_t i = n; i-- > 0;) {
        s += std::to_string(field[i]);
        if (i > 0) s += ".";
    }
    return s;
}

// A setting name: printable characters as they are, any other byte as \xHH; a zero byte ends it.
std::string Name(const std::uint8_t* name) {
    std::string s;
    for (std::size_t k = 0; k < MotorSettingsBlock::kNameSize && name[k] != 0; ++k) {
        if (name[k] >= 0x20 && name[k] < 0x7F && name[k] != '"' && name[k] != '\\') {
            s += static_cast<char>(name[k]);
        } else {
            s += Format("\\x%02X", name[k]);
        }
    }
    return s;
}

const char* CommandName(std::uint8_t command) {
    const OptionWord* row = WordOfCommand(command);
    return row != nullptr ? row->request : "unknown";
}

}  // namespace

bool ComposeCommand(RunState& st) {
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends != Sends::Once) return false;
    std::uint8_t* msg = st.msg;
    msg[GatewayRequest::kCommand] = row.command;
    // The arguments of each command; the motor block is in place since the list was read.
    if (row.command == gateway::CmdSetIp) {
        gateway::PutOctetsReversed(msg + GatewayRequest::kIp, st.ip, 4);
        gateway::PutOctetsReversed(msg + GatewayRequest::kMask, st.mask, 4);
        gateway::PutOctetsReversed(msg + GatewayRequest::kRouter, st.gw, 4);
    } else if (row.command == gateway::CmdSetMac) {
        gateway::PutOctetsReversed(msg + GatewayRequest::kMac, st.mac, 6);
    } else if (row.command == gateway::CmdSetCan) {
        msg[GatewayRequest::kCanCode] = st.canCode;
    }
    return true;
}

std::string HexBlock(const std::uint8_t* bytes, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += i % 16 == 0 ? "  " : " ";
        s += Format("%02x", bytes[i]);
        if (i % 16 == 15 || i + 1 == n) s += "\n";
    }
    return s;
}

std::string RequestFields(const std::uint8_t* msg) {
    const std::uint8_t command = msg[GatewayRequest::kCommand];
    std::string s = Format("  command  0x%02X ", command) + CommandName(command) + "\n";
    if (command == gateway::CmdSetIp) {
        s += "  ip       " + Dotted(msg + GatewayRequest::kIp, 4) + "\n";
        s += "  mask     " + Dotted(msg + GatewayRequest::kMask, 4) + "\n";
        s += "  router   " + Dotted(msg + GatewayRequest::kRouter, 4) + "\n";
    } else if (command == gateway::CmdSetMac) {
        s += "  mac      " + Dotted(msg + GatewayRequest::kMac, 6) + "\n";
    } else if (command == gateway::CmdSetCan) {
        const std::uint8_t code = msg[GatewayRequest::kCanCode];
        s += Format("  CAN code 0x%02X", code) +
             (code == kCan1000  ? " (1000 kbit/s)"
              : code == kCan500 ? " (500 kbit/s)"
                                : "") +
             "\n";
    }
    const std::uint8_t marker = msg[MotorSettingsBlock::kMarker];
    const std::uint8_t count = msg[MotorSettingsBlock::kMotorCount];
    if (marker != MotorSettingsBlock::kMarkerValue) {
        s += "  motors   none (marker 0x00)\n";
        return s;
    }
    s += Format("  motors   marker 0x%02X, %u entr", marker, count) + (count == 1 ? "y" : "ies") +
         "\n";
    for (std::size_t m = 0; m < count && m < MotorSettingsBlock::kMaxMotors; ++m) {
        const std::uint8_t* value = msg + MotorSettingsBlock::SettingValue(m, 0);
        s +=
            Format("  motor %u  byte1 0x%02X  byte2 0x%02X  name \"", static_cast<unsigned>(m + 1),
                   msg[MotorSettingsBlock::MotorByte1(m)], msg[MotorSettingsBlock::MotorByte2(m)]) +
            Name(msg + MotorSettingsBlock::SettingName(m, 0)) +
            Format("\"  value 0x%04X\n", static_cast<unsigned>(value[0] | value[1] << 8));
    }
    return s;
}

std::string DryRunText(RunState& st) {
    std::uint8_t* msg = st.msg;
    std::string s = "Dry run: nothing is sent.\n";
    msg[GatewayRequest::kCommand] = gateway::CmdBootload;
    s += Format(
        "Discovery request, broadcast to 255.255.255.255 UDP port %u every 20 ms until a "
        "gateway answers:\n",
        gateway::kRequestPort);
    s += HexBlock(msg, GatewayRequest::kSize) + RequestFields(msg);
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends == Sends::EveryCycle) {
        msg[GatewayRequest::kCommand] = row.command;
        s += "Reset request, broadcast right after each discovery request (every gateway in reach "
             "takes it):\n";
        s += HexBlock(msg, GatewayRequest::kSize) + RequestFields(msg);
    } else if (ComposeCommand(st)) {
        s +=
            Format("Configuration request, sent once to UDP port %u of the gateway that answers:\n",
                   gateway::kRequestPort);
        s += HexBlock(msg, GatewayRequest::kSize) + RequestFields(msg);
    }
    return s;
}

std::string PasswordDryRunText(const char* address) {
    std::string s = "Dry run: nothing is sent.\n";
    s += "Password frame, to TCP port " + std::to_string(tcplink::kPasswordPort) + " of " +
         address + ":\n";
    // The asterisks stand for the value bytes, which this function is never given.
    s += Format("  %02x %02x 00 00 ** ** ** ** %02x\n", tcplink::FrameCodec::kStartByte,
                tcplink::kPasswordCommand, tcplink::FrameCodec::kEndByte);
    s += Format(
        "  start 0x%02X, com 0x%02X (password), addr 0x0000, value: the access value, "
        "4 bytes low byte first (not shown), end 0x%02X\n",
        tcplink::FrameCodec::kStartByte, tcplink::kPasswordCommand, tcplink::FrameCodec::kEndByte);
    s += Format(
        "  a value byte equal to 0x%02X, 0x%02X or 0x%02X travels as 0x%02X and the byte "
        "plus 0x%02X\n",
        tcplink::FrameCodec::kStartByte, tcplink::FrameCodec::kEndByte,
        tcplink::FrameCodec::kEscapeByte, tcplink::FrameCodec::kEscapeByte,
        tcplink::FrameCodec::kEscapeOffset);
    return s;
}

}  // namespace app
