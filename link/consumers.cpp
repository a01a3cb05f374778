/*
 * Decodes each received message and prints it, or a lost connection, as one line on stdout,
 * flushed at once.
 */
#include "link/consumers.h"

#include <cstdio>

#include "link/motor_message.h"

namespace tcplink {

OrvTerminal_DataConsumer terminalConsumer;
std::atomic<int> messageNumber{0};

void OrvTerminal_DataConsumer::OnReceive(int channel, const std::uint8_t* msg, int len) {
    const MotorMessage m = MotorMessage::Read(msg, len);
    // fetch_add returns the number before adding, so links printing concurrently get distinct
    // ones; channel 0 shows as motor 1.
    std::printf(
        "%d   OnReceive: Receive msg from motors %d. com=0x%x, addr=0x%x, value=%d, msg_size=%d\n",
        messageNumber.fetch_add(1), channel + 1, unsigned{m.com}, unsigned{m.addr}, int{m.value},
        len);
    // Redirected output is usually block-buffered and would otherwise appear late.
    std::fflush(stdout);
}

void OrvTerminal_DataConsumer::OnError(int channel, int) {
    std::printf("OnError: Connection with motor %d is lost\n", channel + 1);
    std::fflush(stdout);
}

}  // namespace tcplink
