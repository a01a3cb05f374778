// Text-to-value converters for command-line words. None prints or keeps state; each reads only
// the text it is given (never past its terminating NUL) and writes only the destination given.
#pragma once

#include <cstdint>

namespace app {

// Reads four or six dotted decimal numbers ("192.168.2.25", "1.2.3.4.5.6") into dest[0..3] or
// dest[0..5], first number first, each taken modulo 256. A group has 1 to 3 digits; the text ends
// at its NUL or its first space, within its first 25 characters. `dest` needs room for 6 bytes.
// On false, numbers completed before the fault are already stored. `count`, when given, receives
// how many numbers were read (4 or 6).
//   "192.168.2.25" -> true, C0 A8 02 19      "300.0.0.1" -> true, 2C 00 00 01
//   "1.2.3.4 5.6"  -> true (4 numbers)        "1.2.3", "1..2.3.4", "1.2.3.", "1.2.3.4567" -> false
bool ParseOctets(const char* text, std::uint8_t* dest, int* count = nullptr);

// The 16-bit value of the four hex digits at indices 2..5 (after a two-character prefix that is
// not examined), read with tcplink::HexDigitValue, or 0xFFFF when any of them is no hex digit or
// the text is shorter than that.
//   "0x03e8" -> 0x03E8   "0x03E8Z" -> 0x03E8   "ab03E8" -> 0x03E8   "0x123", "0x12G4" -> 0xFFFF
inline constexpr std::uint16_t kHex16Failure = 0xFFFF;
std::uint16_t ParseHex16(const char* text);

}  // namespace app
