#include "app/password.h"

#include <cstdio>

#include "app/access_value.h"
#include "app/sockets.h"
#include "link/access_value.h"
#include "link/password_command.h"
#include "platform/platform.h"

namespace app {
namespace {

// True when no dotted number of an accepted address word is above 255: the link must not open
// to an address that only the modulo reading makes of what was typed.
bool NumbersWithinOctets(const char* word) {
    unsigned value = 0;
    for (const char* p = word; *p != '\0' && *p != ' '; ++p) {
        if (*p == '.') {
            value = 0;
        } else if ((value = value * 10 + static_cast<unsigned>(*p - '0')) > 255) {
            return false;
        }
    }
    return true;
}

}  // namespace

int RunPasswordCommand(const char* addressWord, RunState& st) {
    // The link is opened to the address as read here: four decimal numbers, so that what the
    // user typed and where the password goes can never differ (no octal or short forms).
    if (!ReadAddressWord(addressWord, st, st.ip, 4) || !NumbersWithinOctets(st.string)) {
        std::fputs("ERROR! Wrong parameter format\n", stdout);
        std::fflush(stdout);
        return -1;
    }
    std::snprintf(st.string, sizeof st.string, "%u.%u.%u.%u", unsigned{st.ip[0]},
                  unsigned{st.ip[1]}, unsigned{st.ip[2]}, unsigned{st.ip[3]});
    std::uint32_t value = 0;
    if (!ReadAccessValue(value)) return -1;
    if (!StartSockets()) return -1;
    tcplink::SendPassword(st.string, value);
    tcplink::WipeSecret(&value, sizeof value);
    platform::CleanupSocketLibrary();
    // After the start-up the run ends with 0 whether or not the password went out: the printed
    // lines tell.
    return 0;
}

}  // namespace app
