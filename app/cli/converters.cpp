#include "app/cli/converters.h"

#include "link/access_value.h"

namespace app {
namespace {

// Only the first 25 characters of a word are ever examined.
constexpr int kMaxExamined = 25;
constexpr int kMaxGroupDigits = 3;
constexpr int kMaxNumbers = 6;

// The value modulo 256 of a group of 1 to 3 decimal digits.
std::uint8_t GroupValue(const char* s, int digits) {
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + static_cast<unsigned>(s[i] - '0');
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

bool ParseOctets(const char* text, std::uint8_t* dest, int* count) {
    char s[kMaxGroupDigits];  // the digits of the current group that can still be converted
    int stored = 0;
    int digits = 0;
    for (int pos = 0; pos < kMaxExamined; ++pos) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            // A longer group is only counted: it can never be converted.
            if (digits < kMaxGroupDigits) s[digits] = c;
            ++digits;
        } else if (c == '.') {
            // A seventh number can never make a valid text, so no more than six are stored.
            if (digits < 1 || digits > kMaxGroupDigits || stored == kMaxNumbers - 1) return false;
            dest[stored++] = GroupValue(s, digits);
            digits = 0;
        } else if (c == '\0' || c == ' ') {
            // The last group must be whole too: an empty or long one would send a byte nobody set.
            if ((stored != 3 && stored != 5) || digits < 1 || digits > kMaxGroupDigits)
                return false;
            dest[stored++] = GroupValue(s, digits);
            if (count) *count = stored;
            return true;
        } else {
            return false;
        }
    }
    return false;
}

std::uint16_t ParseHex16(const char* text) {
    // The prefix is not examined for its value, only walked over so that a short text is never
    // read past its NUL.
    if (text[0] == '\0' || text[1] == '\0') return kHex16Failure;
    unsigned value = 0;
    for (int i = 2; i < 6; ++i) {
        const std::uint8_t digit =
            tcplink::HexDigitValue(text[i]);  // NUL gives 0xFF and stops here
        if (digit == 0xFF) return kHex16Failure;
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace app
