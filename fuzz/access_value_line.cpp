// One line of the access value as its readers keep it (LineText, fed byte by byte up to the
// first line end as the POSIX reader feeds it) and as the run then judges it
// (ParseAccessValue), on arbitrary bytes.
//
// Checks: nothing is written past the line buffer; a line is refused exactly when it is longer
// than the buffer takes or holds a NUL or another control byte, and then leaves no byte behind;
// a line kept is the bytes read, whole; and a value is taken exactly when the line is "0x" and 1
// to 8 hex digits or a decimal number up to 4294967295, at most 63 characters, with that value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "link/access_value.h"
#include "platform/line_text.h"

namespace {

using fuzzing::Check;

// The buffer the run reads a line into: every text the parser takes and one byte more.
constexpr std::size_t kLine = 63 + 2;
constexpr std::size_t kLongest = 63;

// The value of a line by the grammar, read plainly; false when it is none.
bool ReadValue(std::string_view t, std::uint32_t& value) {
    if (t.empty() || t.size() > kLongest) return false;
    std::uint64_t v = 0;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        const std::string_view digits = t.substr(2);
        if (digits.empty() || digits.size() > 8) return false;
        for (char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
    } else {
        for (char c : t) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned>(c - '0');
            if (v > 0xFFFFFFFFull) return false;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view line = input.substr(0, input.find_first_of("\r\n"));

    fuzzing::Guarded<kLine> buf(0xA5);
    bool refused = false;
    platform::LineText kept(buf.Chars(), kLine, &refused);
    for (char c : line) kept.Put(c);
    kept.End();
    Check(buf.GuardIntact(), "a byte past the line buffer was written");

    bool control = false;
    for (char c : line) {
        const auto b = static_cast<unsigned char>(c);
        control = control || b < 0x20 || b == 0x7F;
    }
    Check(refused == (control || line.size() > kLine - 1), "the verdict on the line");
    const char* text = buf.Chars();
    if (refused) {
        for (std::size_t k = 0; k < kLine; ++k) Check(text[k] == '\0', "a refused line left bytes");
        return 0;
    }
    Check(std::string_view(text) == line, "the line kept is not the bytes read");

    std::uint32_t got = 0xDEADBEEF, want = 0;
    const bool taken = tcplink::ParseAccessValue(text, got);
    Check(taken == ReadValue(line, want), "the value taken disagrees with the grammar");
    if (taken) Check(got == want, "the value taken");
    return 0;
}
