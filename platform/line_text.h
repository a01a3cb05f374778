// The line a reader of standard input keeps, shared by the POSIX and Win32 backends: each one
// reads its own way and ends a line by its own rule, and both keep the characters alike. Only
// the backends include this header.
#pragma once

#include <cstddef>

namespace platform {

// Keeps the characters of one line in buf[cap] with a NUL after them. A line that does not fit
// is read on to its end and kept as nothing, so it is refused whole, never cut.
class LineText {
  public:
    LineText(char* buf, std::size_t cap, bool* tooLong) : buf(buf), cap(cap), tooLong(tooLong) {
        *tooLong = false;
    }

    void Put(char c) {
        if (n + 1 < cap) {
            buf[n++] = c;
        } else {
            *tooLong = true;
        }
    }

    // Writes the NUL; a line that did not fit leaves no character of it behind.
    void End() {
        if (*tooLong) {
            for (std::size_t k = 0; k < cap; ++k) buf[k] = '\0';
            n = 0;
        }
        buf[n] = '\0';
    }

  private:
    char* buf;
    std::size_t cap;
    bool* tooLong;
    std::size_t n = 0;
};

}  // namespace platform
