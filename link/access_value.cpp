/*
 * Parses a 32-bit number from decimal or 0x-prefixed hex text, and overwrites memory with zeros.
 * ParseAccessValue stores its result only on success, so a refused text leaves the caller's value
 * as it was.
 */
#include "link/access_value.h"

namespace tcplink {

std::uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0xFF;
}

bool ParseAccessValue(const char* text, std::uint32_t& value) {
    for (std::size_t n = 0; text[n] != '\0'; ++n) {
        if (n >= kMaxAccessValueText) return false;
    }
    std::uint64_t v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int digits = 0;
        for (const char* p = text + 2; *p != '\0'; ++p) {
            const std::uint8_t d = HexDigitValue(*p);
            // Leading zeros count toward the eight digits, so 0x000000001 is refused.
            if (d == 0xFF || ++digits > 8) return false;
            v = v * 16 + d;
        }
        if (digits == 0) return false;
    } else {
        if (text[0] == '\0') return false;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') return false;
            v = v * 10 + static_cast<unsigned>(*p - '0');
            // Checked after each digit, so `v` can't wrap its 64 bits: 4294967296 is refused at
            // its last digit.
            if (v > 0xFFFFFFFFull) return false;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

void WipeSecret(void* data, std::size_t size) {
    // Volatile keeps the compiler from dropping writes that nothing reads afterwards.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace tcplink
