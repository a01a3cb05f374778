// The message that one frame of the link carries: a command, an address and a value.
#pragma once

#include <cstdint>

namespace tcplink {

// The payload of one frame: com, then addr high byte first, then value low byte first.
//   05 01 02 2A 00 00 00  ->  com 0x05, addr 0x0102, value 42
//   xx xx xx FF FF FF FF  ->  value -1
struct MotorMessage {
    static constexpr int kSize = 7;
    static constexpr int kComOffset = 0;
    static constexpr int kAddrOffset = 1;
    static constexpr int kAddrSize = 2;
    static constexpr int kValueOffset = 3;
    static constexpr int kValueSize = 4;

    std::uint16_t com = 0;
    std::uint16_t addr = 0;
    std::int32_t value = 0;

    // Reads the first seven of `len` bytes; bytes that did not arrive count as 0, so a field
    // shows those of its bytes that did (one addr byte is addr's high byte).
    static MotorMessage Read(const std::uint8_t* msg, int len);
    // Writes the seven bytes to `out`.
    void Write(std::uint8_t* out) const;
};

}  // namespace tcplink
