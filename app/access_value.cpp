#include "app/access_value.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "app/report.h"
#include "link/access_value.h"
#include "platform/platform.h"

namespace app {

bool ReadAccessValue(std::uint32_t& value) {
    const char* text = std::getenv(kAccessValueVariable);
    if (text != nullptr) {
        if (tcplink::ParseAccessValue(text, value)) return true;
        char line[160];
        std::snprintf(line, sizeof line,
                      "ERROR! %s is malformed: give the access value as 0x and 1 to 8 hex "
                      "digits, or as a decimal number up to 4294967295\n",
                      kAccessValueVariable);
        SayError(ErrorCode::AccessValue, line);
        return false;
    }
    if (platform::StdinIsTerminal()) {
        // The prompt goes to standard error: standard output carries only the run's own lines.
        std::fputs("Access value: ", stderr);
        std::fflush(stderr);
        // Room for every text the variable may hold, and one byte more: a longer line is
        // refused whole, never cut to a value that was not typed.
        char line[tcplink::kMaxAccessValueText + 2];
        bool tooLong = false;
        const bool got = platform::ReadSecretLine(line, sizeof line, &tooLong);
        const bool ok = got && !tooLong && tcplink::ParseAccessValue(line, value);
        tcplink::WipeSecret(line, sizeof line);
        if (ok) return true;
        SayError(ErrorCode::AccessValue,
                 "ERROR! The access value must be 0x and 1 to 8 hex digits, or a decimal number "
                 "up to 4294967295\n");
        return false;
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "ERROR! No access value: set %s to the device's access value (0x and 1 to 8 "
                  "hex digits, or a decimal number), or run from a terminal to be asked for it\n",
                  kAccessValueVariable);
    SayError(ErrorCode::AccessValue, line);
    return false;
}

}  // namespace app
