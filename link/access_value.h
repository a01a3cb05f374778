// The device access value that the password message carries: a secret of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tcplink {

// Reads "0x" (or "0X") and 1 to 8 hexadecimal digits, or a decimal number up to 4294967295.
//   "0x1A030201" -> 0x1A030201   "42" -> 42   "4294967295" -> 0xFFFFFFFF
//   "", "0x", "0x123456789", "4294967296", "-1", "12 " -> false
bool ParseAccessValue(const char* text, std::uint32_t& value);

// Overwrites a buffer that held a secret, in a way the compiler does not drop.
void WipeSecret(void* data, std::size_t size);

}  // namespace tcplink
