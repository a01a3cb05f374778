/*
 * Pins the 7-byte wire layout of a MotorMessage and checks that Read undoes Write.
 */
#include "link/motor_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tcplink::MotorMessage;
using Bytes = std::vector<std::uint8_t>;

TEST(MotorMessage, WritesAddrHighByteFirstAndValueLowByteFirst) {
    std::uint8_t out[MotorMessage::kSize] = {};
    MotorMessage{0x10, 0x0102, -2}.Write(out);
    // As 32 bits, -2 is 0xFFFFFFFE, so its low byte 0xFE comes first.
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x10, 0x01, 0x02, 0xFE, 0xFF, 0xFF, 0xFF}));
    const MotorMessage back = MotorMessage::Read(out, 7);
    EXPECT_EQ(back.com, 0x10);
    EXPECT_EQ(back.addr, 0x0102);
    EXPECT_EQ(back.value, -2);
}

}  // namespace
