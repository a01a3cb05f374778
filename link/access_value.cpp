#include "link/access_value.h"

namespace tcplink {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseAccessValue(const char* text, std::uint32_t& value) {
    for (std::size_t n = 0; text[n] != '\0'; ++n) {
        if (n >= kMaxAccessValueText) return false;
    }
    std::uint64_t v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int digits = 0;
        for (const char* p = text + 2; *p != '\0'; ++p) {
            const int d = HexDigit(*p);
            if (d < 0 || ++digits > 8) return false;
            v = v * 16 + static_cast<unsigned>(d);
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

}  // namespace tcplink
