// What one run keeps from the option scan to the exit, and the reading of an address word into
// it, which the option handlers and the password command share.
#pragma once

#include <cstdint>

#include "gateway/request.h"

namespace app {

enum class RunMode : int {
    Reload = 0,
    Reset = 1,
    SetIp = 2,
    SetMac = 3,
    SendPassword = 4,
    SetCan = 5,
    SetMotors = 6,
};

// Everything one run keeps, from the option scan to the exit.
struct RunState {
    RunMode mode = RunMode::Reload;
    // The request every send of the run carries. It starts zeroed, so no byte that the run does
    // not write can carry stale memory onto the network.
    std::uint8_t msg[gateway::GatewayRequest::kSize] = {};
    std::uint8_t canCode = 0;
    std::uint8_t ip[16] = {};  // first number typed first
    std::uint8_t mask[16] = {};
    std::uint8_t gw[16] = {};
    std::uint8_t mac[16] = {};
    char string[128] = {};  // each address word is copied here before it is converted
};

// Copies an address word into `st.string` (refusing one that does not fit) and converts it,
// refusing a number above 255 and a word that does not hold exactly `needed` numbers (4 or 6).
//   "192.168.2.25", 4 -> true   "1.2.3.4.5.6", 6 -> true   "1.2.3.256", "1.2.3.4", 6 -> false
bool ReadAddressWord(const char* word, RunState& st, std::uint8_t* dest, int needed);

}  // namespace app
