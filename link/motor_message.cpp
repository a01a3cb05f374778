/*
 * Converts a MotorMessage to and from its payload bytes by shifts, so the host's byte order does
 * not matter.
 */
#include "link/motor_message.h"

namespace tcplink {

MotorMessage MotorMessage::Read(const std::uint8_t* msg, int len) {
    // Unsigned 32-bit, so shifting the last value byte left by 24 cannot overflow a signed int.
    auto byte = [&](int at) -> std::uint32_t { return at < len ? msg[at] : 0u; };
    MotorMessage m;
    m.com = static_cast<std::uint16_t>(byte(kComOffset));
    m.addr = static_cast<std::uint16_t>(byte(kAddrOffset) << 8 | byte(kAddrOffset + 1));
    std::uint32_t value = 0;
    for (int k = 0; k < kValueSize; ++k) value |= byte(kValueOffset + k) << (8 * k);
    m.value = static_cast<std::int32_t>(value);
    return m;
}

void MotorMessage::Write(std::uint8_t* out) const {
    // Only the low byte of com travels: 0x0110 goes out as 0x10.
    out[kComOffset] = static_cast<std::uint8_t>(com);
    out[kAddrOffset] = static_cast<std::uint8_t>(addr >> 8);
    out[kAddrOffset + 1] = static_cast<std::uint8_t>(addr);
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < kValueSize; ++k)
        out[kValueOffset + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace tcplink
