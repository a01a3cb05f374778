#include "app/cli/run_state.h"

#include <cstring>

#include "app/cli/converters.h"

namespace app {
namespace {

// True when no dotted number of an accepted address word is above 255: a device must never be
// given an address that only the modulo reading makes of what was typed.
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

bool ReadAddressWord(const char* word, RunState& st, std::uint8_t* dest, int needed) {
    // A word that does not fit the text buffer is refused, never cut or copied beyond it.
    if (std::strlen(word) >= sizeof st.string) return false;
    std::memcpy(st.string, word, std::strlen(word) + 1);
    int count = 0;
    if (!ParseOctets(st.string, dest, &count) || !NumbersWithinOctets(st.string)) return false;
    return count == needed;
}

}  // namespace app
