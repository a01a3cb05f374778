#include "app/flow/dry_run.h"

#include <cstdio>

#include "app/cli/scan.h"
#include "app/cli/words.h"
#include "link/frame_codec.h"
#include "link/wire.h"

namespace app {
namespace {

using gateway::GatewayRequest;

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0,
                   unsigned e = 0) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d, e);
    return line;
}

// The 104 bytes in hex, 16 to a line, each line indented by two blanks, then their fields.
std::string Shown(const std::uint8_t (&msg)[GatewayRequest::kSize]) {
    std::string s;
    for (std::size_t i = 0; i < GatewayRequest::kSize; ++i) {
        s += i % 16 == 0 ? "  " : " ";
        s += Format("%02x", msg[i]);
        if (i % 16 == 15 || i + 1 == GatewayRequest::kSize) s += "\n";
    }
    return s + gateway::RequestFields(msg);
}

}  // namespace

std::string DryRunText(RunState& st) {
    std::string s = "Dry run: nothing is sent.\n";
    st.msg[GatewayRequest::kCommand] = gateway::CmdBootload;
    s += Format(
        "Discovery request, broadcast to 255.255.255.255 UDP port %u every 20 ms until a "
        "gateway answers:\n",
        gateway::kRequestPort);
    s += Shown(st.msg);
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends == Sends::EveryCycle) {
        st.msg[GatewayRequest::kCommand] = row.command;
        s += "Reset request, broadcast right after each discovery request (every gateway in reach "
             "takes it):\n";
        s += Shown(st.msg);
    } else if (ComposeCommand(st)) {
        s +=
            Format("Configuration request, sent once to UDP port %u of the gateway that answers:\n",
                   gateway::kRequestPort);
        s += Shown(st.msg);
    }
    return s;
}

std::string PasswordDryRunText(const char* address) {
    std::string s = "Dry run: nothing is sent.\n";
    s += "Password frame, to TCP port " + std::to_string(tcplink::kPasswordPort) + " of " +
         address + ":\n";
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
