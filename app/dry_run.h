// What a run sends, composed and described without sending it: the completion's request bytes,
// shared by the run and by --dry-run, and the text a dry run prints.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"

namespace app {

// Writes the command byte and arguments of the run's configuration request into `st.msg`, as
// the completion sends it. False for the modes that send none ("-reload", "-reset",
// "-sendpswd").
bool ComposeCommand(RunState& st);

// The text of a dry run for the run state after the scan: each datagram the run would send, in
// hex and by its named fields. Leaves `st.msg` as the completion would send it.
std::string DryRunText(RunState& st);

// The text of a dry run of "-sendpswd" to `address`: the frame, the value bytes shown as "**".
std::string PasswordDryRunText(const char* address);

// The 104 bytes in hex, 16 to a line, each line indented by two blanks.
std::string HexBlock(const std::uint8_t* bytes, std::size_t n);

// The named fields of one request.
//   A4 1C ...  -> "  command  0xA4 set CAN bit rate\n  CAN code 0x1C (500 kbit/s)\n  motors ..."
std::string RequestFields(const std::uint8_t* msg);

}  // namespace app
