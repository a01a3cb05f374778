// The device access value that the password message carries, a secret of 4 bytes, and the
// reading of a hex digit that its text and the motor list's values share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tcplink {

// The longest text of an access value: wherever it is read from, a longer one is refused.
inline constexpr std::size_t kMaxAccessValueText = 63;

// Reads "0x" (or "0X") and 1 to 8 hexadecimal digits, or a decimal number up to 4294967295, in
// at most kMaxAccessValueText characters.
//   "0x1A030201" -> 0x1A030201   "42" -> 42   "4294967295" -> 0xFFFFFFFF   "0" x 62 "7" -> 7
//   "", "0x", "0x123456789", "4294967296", "-1", "12 ", "0" x 63 "7" -> false
bool ParseAccessValue(const char* text, std::uint32_t& value);

// The value of one hexadecimal digit, 0..15, or 0xFF for any other character.
//   '7' -> 7   'b' -> 11   'F' -> 15   'g', ' ', '\0', 0x80.. -> 0xFF
std::uint8_t HexDigitValue(char c);

// Overwrites a buffer that held a secret, in a way the compiler does not drop.
void WipeSecret(void* data, std::size_t size);

}  // namespace tcplink
