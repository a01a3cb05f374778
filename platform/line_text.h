// The line a reader of standard input keeps, shared by the POSIX and Win32 backends: each one
// reads its own way and ends a line by its own rule, and both keep the characters alike.
#pragma once

#include <cstddef>

namespace platform {

// Keeps the characters of one line in buf[cap] with a NUL after them. A line that does not fit,
// or that holds a NUL or another control byte, is read on to its end and kept as nothing, so it
// is refused whole: never cut at the NUL to a shorter value that was not given.
//   "0x1A030201" -> kept    "0x1A03" NUL "0201", "42" TAB, "7" DEL -> refused, buf ""
class LineText {
  public:
    LineText(char* buf, std::size_t cap, bool* refused) : buf(buf), cap(cap), refused(refused) {
        *refused = false;
    }

    void Put(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            *refused = true;
        } else if (n + 1 < cap) {
            buf[n++] = c;
        } else {
            *refused = true;
        }
    }

    // Writes the NUL; a refused line leaves no character of it behind.
    void End() {
        if (*refused) {
            for (std::size_t k = 0; k < cap; ++k) buf[k] = '\0';
            n = 0;
        }
        buf[n] = '\0';
    }

  private:
    char* buf;
    std::size_t cap;
    bool* refused;
    std::size_t n = 0;
};

}  // namespace platform
