// The device access value that "-sendpswd" sends: a secret. It comes from the environment
// variable VENDREL_ACCESS_VALUE or, when that is not set and a person is at the terminal, from a
// prompt with echo off. It is never taken from the command line, never printed and never kept
// beyond the send.
#pragma once

#include <cstdint>

namespace app {

inline constexpr const char* kAccessValueVariable = "VENDREL_ACCESS_VALUE";

// Reads "0x" (or "0X") and 1 to 8 hexadecimal digits, or a decimal number up to 4294967295.
//   "0x1A030201" -> 0x1A030201   "42" -> 42   "4294967295" -> 0xFFFFFFFF
//   "", "0x", "0x123456789", "4294967296", "-1", "12 " -> false
bool ParseAccessValue(const char* text, std::uint32_t& value);

// Gets the access value as above. On failure prints one "ERROR! " line that says how to give it.
bool ReadAccessValue(std::uint32_t& value);

// Overwrites a buffer that held a secret, in a way the compiler does not drop.
void WipeSecret(void* data, std::size_t size);

}  // namespace app
