// The interrupt text of SetInterruptText, kept for both backends' interrupt handlers. Only the
// backends include this header.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::interrupt {

inline char text[256];
// Set after the bytes it announces, so a handler on any thread reads only a whole text.
inline std::atomic<int> length{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

inline void Store(const char* s) {
    length.store(0);
    if (s == nullptr) return;
    const std::size_t n = std::min(std::strlen(s), sizeof text);
    std::memcpy(text, s, n);
    length.store(static_cast<int>(n));
}

}  // namespace platform::interrupt
