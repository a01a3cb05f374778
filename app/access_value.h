// The device access value that "-sendpswd" sends: a secret. It comes from the environment
// variable VENDREL_ACCESS_VALUE or, when that is not set and a person is at the terminal, from a
// prompt with echo off. It is never taken from the command line, never printed and never kept
// beyond the send.
#pragma once

#include <cstdint>

namespace app {

inline constexpr const char* kAccessValueVariable = "VENDREL_ACCESS_VALUE";

// Gets the access value as above. On failure prints one "ERROR! " line that says how to give it.
bool ReadAccessValue(std::uint32_t& value);

}  // namespace app
