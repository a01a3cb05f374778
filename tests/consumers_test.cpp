/*
 * Pins the exact text the terminal consumer prints for received messages and lost connections.
 * Each call runs under Captured, and the whole output is compared, so a changed blank or an extra
 * line fails. The running number comes from messageNumber, a counter shared by the process, which
 * the message test resets before its first call.
 */
#include "link/consumers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace {

using tcplink::messageNumber;
using tcplink::terminalConsumer;
using testing_support::Captured;

struct LineCase {
    std::vector<std::uint8_t> msg;
    // Counted from 0, while the printed motor number counts from 1.
    int channel;
    const char* line;  // after the running number and its three blanks
};

TEST(OrvTerminal_DataConsumer, PrintsEachMessageAsOneNumberedLine) {
    // The address has its high byte first and the value its low byte first: 01 02 prints as 0x102,
    // and 2A 00 00 00 as 42. The value is signed, so four FF bytes give -1. In the six-byte case
    // 2A 01 FF with a missing top byte is 0x00FF012A, or 16711978.
    const LineCase cases[] = {
        {{0x05, 0x01, 0x02, 0x2A, 0x00, 0x00, 0x00},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x102, value=42, msg_size=7\n"},
        {{0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         2,
         "OnReceive: Receive msg from motors 3. com=0x10, addr=0x0, value=-1, msg_size=7\n"},
        {{0xFF, 0xAB, 0xCD, 0x00, 0x00, 0x00, 0x80},
         1,
         "OnReceive: Receive msg from motors 2. com=0xff, addr=0xabcd, value=-2147483648, "
         "msg_size=7\n"},
        // Bytes after the seventh are not read, but the length shows them.
        {{0x05, 0x00, 0x07, 0x78, 0x56, 0x34, 0x12, 0x99, 0x99},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x7, value=305419896, "
         "msg_size=9\n"},
        // Short messages: a field shows the bytes that arrived, the missing ones as 0.
        {{0x05},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x0, value=0, msg_size=1\n"},
        {{0x05, 0x01},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x100, value=0, msg_size=2\n"},
        {{0x05, 0x01, 0x02, 0x2A},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x102, value=42, msg_size=4\n"},
        {{0x05, 0x01, 0x02, 0x2A, 0x01, 0xFF},
         0,
         "OnReceive: Receive msg from motors 1. com=0x5, addr=0x102, value=16711978, "
         "msg_size=6\n"},
    };
    // The first message of the process is number 0.
    messageNumber.store(0);
    int number = 0;
    for (const LineCase& c : cases) {
        const std::string out = Captured([&] {
            terminalConsumer.OnReceive(c.channel, c.msg.data(), static_cast<int>(c.msg.size()));
        });
        EXPECT_EQ(out, std::to_string(number) + "   " + c.line);
        ++number;
    }
    // The counter moves by exactly one per message, short and overlong ones included.
    EXPECT_EQ(messageNumber.load(), number);
}

TEST(OrvTerminal_DataConsumer, OnErrorNamesTheMotorNotTheCode) {
    EXPECT_EQ(Captured([] { terminalConsumer.OnError(0, 0); }),
              "OnError: Connection with motor 1 is lost\n");
    // The second argument, 17, must not appear in the text; channel 4 is named as motor 5.
    EXPECT_EQ(Captured([] { terminalConsumer.OnError(4, 17); }),
              "OnError: Connection with motor 5 is lost\n");
}

}  // namespace
