#include "app/access_value.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "app/converters.h"
#include "platform/platform.h"

namespace app {

bool ParseAccessValue(const char* text, std::uint32_t& value) {
    std::uint64_t v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int digits = 0;
        for (const char* p = text + 2; *p != '\0'; ++p) {
            const std::uint8_t d = HexDigitValue(*p);
            if (d == 0xFF || ++digits > 8) return false;
            v = v * 16 + d;
        }
        if (digits == 0) return false;
    } else {
        if (text[0] == '\0') return false;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') return false;
            v = v * 10 + static_cast<unsigned>(*p - '0');
            if (v > 0xFFFFFFFFull) return false;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

void WipeSecret(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

bool ReadAccessValue(std::uint32_t& value) {
    const char* text = std::getenv(kAccessValueVariable);
    if (text != nullptr) {
        if (ParseAccessValue(text, value)) return true;
        std::printf("ERROR! %s is malformed: give the access value as 0x and 1 to 8 hex digits, "
                    "or as a decimal number up to 4294967295\n",
                    kAccessValueVariable);
        std::fflush(stdout);
        return false;
    }
    if (platform::StdinIsTerminal()) {
        // The prompt goes to standard error: standard output carries only the run's own lines.
        std::fputs("Access value: ", stderr);
        std::fflush(stderr);
        char line[64];
        const bool got = platform::ReadSecretLine(line, sizeof line);
        const bool ok = got && ParseAccessValue(line, value);
        WipeSecret(line, sizeof line);
        if (ok) return true;
        std::puts("ERROR! The access value must be 0x and 1 to 8 hex digits, or a decimal number "
                  "up to 4294967295");
        std::fflush(stdout);
        return false;
    }
    std::printf("ERROR! No access value: set %s to the device's access value (0x and 1 to 8 hex "
                "digits, or a decimal number), or run from a terminal to be asked for it\n",
                kAccessValueVariable);
    std::fflush(stdout);
    return false;
}

}  // namespace app
