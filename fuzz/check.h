// What the fuzz targets share: a check that stops the run with a finding, and a buffer with a
// guard zone behind it that shows any write past the bytes a unit may touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {

// A mismatch is a finding: abort, so libFuzzer keeps the input that caused it.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// `kSize` bytes a unit may write, then `kGuard` bytes it must leave alone. Both start as `fill`.
template <std::size_t kSize, std::size_t kGuard = 32>
class Guarded {
  public:
    explicit Guarded(std::uint8_t fill) : fill(fill) { std::memset(bytes, fill, sizeof bytes); }

    std::uint8_t* Data() { return bytes; }
    // The bytes as the array reference a unit's signature asks for.
    std::uint8_t (&Array())[kSize] { return *reinterpret_cast<std::uint8_t(*)[kSize]>(bytes); }
    char (&Chars())[kSize] { return *reinterpret_cast<char(*)[kSize]>(bytes); }

    bool GuardIntact() const {
        for (std::size_t i = kSize; i < kSize + kGuard; ++i) {
            if (bytes[i] != fill) return false;
        }
        return true;
    }

  private:
    std::uint8_t fill;
    std::uint8_t bytes[kSize + kGuard];
};

}  // namespace fuzzing
