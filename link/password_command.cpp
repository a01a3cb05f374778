#include "link/password_command.h"

#include <cstdio>

#include "link/access_value.h"
#include "link/motor_message.h"
#include "link/orv_socket.h"
#include "platform/platform.h"

namespace tcplink {

PasswordOutcome SendPassword(const char* address, std::uint32_t accessValue, std::uint16_t port,
                             unsigned waitMs, unsigned connectTimeoutMs,
                             const std::function<void(const PasswordOutcome&)>& told) {
    PasswordOutcome outcome;
    {
        OrvSocket socket;
        socket.SetConnectTimeout(connectTimeoutMs);
        // A failed connection has printed its own line and leaves the link unconnected, so the
        // send below then does nothing.
        outcome.connected = socket.Connect(address, port) == 0;

        std::uint8_t trans_buf[16] = {};
        MotorMessage password;
        password.com = kPasswordCommand;
        password.value = static_cast<std::int32_t>(accessValue);
        password.Write(trans_buf);
        WipeSecret(&password, sizeof password);
        const int ret = socket.Send(trans_buf, MotorMessage::kSize, 0);
        WipeSecret(trans_buf, sizeof trans_buf);
        if (!outcome.connected) {
            std::snprintf(outcome.failure, sizeof outcome.failure, "%s", socket.LastFailure());
        }
        if (ret == -1) {
            std::printf("ERROR! Can't send the command\n");
            std::snprintf(outcome.failure, sizeof outcome.failure, "ERROR! Can't send the command");
        } else if (ret == 1) {
            std::printf("Password has been sent\n");
            outcome.sent = true;
        }
        std::fflush(stdout);
        if (!outcome.sent && outcome.failure[0] == '\0') {
            // A link lost before the send printed nothing of its own.
            std::snprintf(outcome.failure, sizeof outcome.failure,
                          "The link to the gateway was lost before the password went out");
        }
        if (told) told(outcome);
        platform::SleepMs(waitMs);
    }
    // The link is gone, its receive thread joined, before the caller cleans the socket library
    // up.
    return outcome;
}

}  // namespace tcplink
