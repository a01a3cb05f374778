// Reply decoding on arbitrary datagrams. libFuzzer hands each input over in a heap buffer of
// exactly its length, so a read past the datagram is an out-of-bounds read.
//
// Checks: a datagram counts when, and only when, it holds at least 24 bytes, byte 0 is 0xAA and
// byte 23 (the address's first number) is 1 to 223, a unicast address; then the address text is
// "%d.%d.%d.%d" of bytes 23, 22, 21, 20: 7 to 15 digits and dots and a NUL, nothing written behind
// it; a datagram that does not count leaves the text untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "gateway/datagrams.h"

namespace {

using fuzzing::Check;

constexpr std::size_t kText = 16;  // 15 characters and the NUL
constexpr std::uint8_t kFill = 0x7F;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Guarded<kText> text(kFill);
    const bool counted = gateway::DecodeReply(data, size, text.Chars());
    Check(text.GuardIntact(), "the address text ran past its 16 bytes");

    const bool reply = size >= 24 && data[0] == 0xAA && data[23] >= 1 && data[23] <= 223;
    Check(counted == reply,
          "counted a datagram that is no reply carrying a unicast address, or the reverse");
    if (!counted) {
        for (std::size_t k = 0; k < kText; ++k) {
            Check(text.Data()[k] == kFill, "a datagram that does not count wrote the address text");
        }
        return 0;
    }

    const std::string expected = std::to_string(data[23]) + "." + std::to_string(data[22]) + "." +
                                 std::to_string(data[21]) + "." + std::to_string(data[20]);
    const void* nul = std::memchr(text.Data(), '\0', kText);
    Check(nul != nullptr, "the address text has no NUL");
    const std::size_t len =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text.Data());
    Check(len >= 7 && len <= 15, "the address text is not 7 to 15 characters");
    for (std::size_t k = 0; k < len; ++k) {
        const char c = text.Chars()[k];
        Check((c >= '0' && c <= '9') || c == '.',
              "the address text holds more than digits and dots");
    }
    Check(expected == std::string(text.Chars(), len), "the address is not bytes 23, 22, 21, 20");
    return 0;
}
