// ParseHex16 and the motor-settings list on arbitrary word lists. The input is a first line of
// one byte (bits 0-1: entries already in the request from an earlier "-setmot", bits 2-3: words
// standing before "-setmot"; "0" to "3" set the entries alone), then the words, one per line.
// Every word sits in a buffer of exactly its length, so a read past its NUL is out of bounds.
//
// Checks: ParseHex16 agrees with the four hex digits read plainly; the list reader writes
// nothing past the 104-byte request, never counts more than three motors, and its result and
// every byte of the request agree with the list grammar as read plainly below.
#include "app/cli/motor_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/cli/converters.h"
#include "fuzz/check.h"
#include "link/access_value.h"

namespace {

using fuzzing::Check;

// The request's layout, written out here on its own rather than taken from the product's
// constants, so that a wrong constant there shows as a mismatch.
constexpr std::size_t kRequest = 104;
constexpr std::size_t kMarker = 24;
constexpr std::size_t kCount = 25;
constexpr std::size_t kByte1 = 26;  // + m
constexpr std::size_t kByte2 = 29;  // + m
constexpr std::size_t kName = 32;   // + 18m, six characters
constexpr std::size_t kValue = 86;  // + 6m, low byte first
constexpr std::size_t kNameSize = 6;
constexpr std::uint8_t kMotors = 3;
constexpr std::uint16_t kNoValue = 0xFFFF;

// One hex digit, or 0xFF.
std::uint8_t Digit(char c) {
    constexpr std::string_view kLower = "0123456789abcdef";
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    std::size_t digit = kLower.find(c);
    if (digit == std::string_view::npos) digit = kUpper.find(c);
    return digit == std::string_view::npos ? 0xFF : static_cast<std::uint8_t>(digit);
}

// Four hex digits at indices 2..5, the first the most significant, or 0xFFFF.
std::uint16_t Hex16(std::string_view word) {
    if (word.size() < 6) return kNoValue;
    unsigned value = 0;
    for (char c : word.substr(2, 4)) {
        if (Digit(c) == 0xFF) return kNoValue;
        value = value * 16 + Digit(c);
    }
    return static_cast<std::uint16_t>(value);
}

// The list after "-setmot" at argv[i], read plainly into `msg`; the result as ErrCode.
int ReadList(const std::vector<std::string_view>& argv, std::size_t i, std::uint8_t* msg) {
    msg[kMarker] = 0x5A;
    std::size_t at = i + 1;
    while (at < argv.size()) {
        if (argv[at] == ",") {
            ++at;
            continue;
        }
        if (argv[at] == ".") return 0;
        // A word stands where an entry begins: a fourth entry has no room.
        if (msg[kCount] == kMotors) return 5;
        const std::size_t m = msg[kCount]++;
        if (argv[at].substr(0, 2) != "0x") return 1;
        if (argv.size() - at < 4) return 2;
        const std::uint16_t first = Hex16(argv[at++]);
        if (first == kNoValue) return 3;
        msg[kByte1 + m] = static_cast<std::uint8_t>(first);
        const std::uint16_t second = Hex16(argv[at++]);
        if (second == kNoValue) return 4;
        msg[kByte2 + m] = static_cast<std::uint8_t>(second);
        const std::string_view name = argv[at++].substr(0, kNameSize);
        std::fill_n(msg + kName + 18 * m, kNameSize, 0);
        std::copy(name.begin(), name.end(), msg + kName + 18 * m);
        const std::uint16_t value = Hex16(argv[at++]);
        if (value == kNoValue) return 4;
        msg[kValue + 6 * m] = static_cast<std::uint8_t>(value & 0xFF);
        msg[kValue + 6 * m + 1] = static_cast<std::uint8_t>(value >> 8);
        if (at < argv.size()) ++at;  // the closing word, whatever it is
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t already = data[0] & 3;
    const std::size_t before = (data[0] >> 2) & 3;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);

    // The command line: the program, `before` other words, "-setmot", then the input's words,
    // each cut at its NUL as a command line would hand it over.
    fuzzing::CommandLine line;
    line.Add("vendrel");
    for (std::size_t k = 0; k < before; ++k) line.Add("-reload");
    line.Add("-setmot");
    const std::size_t i = line.Size() - 1;
    line.AddLines(rest);
    std::vector<const char*> argv;
    std::vector<std::string_view> words;
    for (std::size_t k = 0; k < line.Size(); ++k) {
        argv.push_back(line.Word(k));
        words.emplace_back(line.Word(k));
    }

    for (std::string_view w : words) {
        Check(app::ParseHex16(w.data()) == Hex16(w), "ParseHex16 disagrees with the hex digits");
        for (char c : w) Check(tcplink::HexDigitValue(c) == Digit(c), "HexDigitValue disagrees");
    }

    // The request as a run leaves it before the list: filler everywhere, marker and count set.
    fuzzing::Guarded<kRequest> msg(0xC7);
    for (std::size_t k = 0; k < kRequest; ++k) msg.Data()[k] = static_cast<std::uint8_t>(k * 37);
    msg.Data()[kMarker] = already == 0 ? 0 : 0x5A;
    msg.Data()[kCount] = already;
    std::uint8_t expected[kRequest];
    std::memcpy(expected, msg.Data(), kRequest);

    const app::MotorListResult result = app::ParseMotorList(
        static_cast<int>(argv.size()), argv.data(), static_cast<int>(i), msg.Array());
    const int want = ReadList(words, i, expected);

    Check(msg.GuardIntact(), "the list reader wrote past the 104-byte request");
    Check(msg.Data()[kCount] <= kMotors, "the motor count passed three");
    Check(static_cast<int>(result) == want, "the result disagrees with the list grammar");
    Check(std::memcmp(msg.Data(), expected, kRequest) == 0,
          "the request disagrees with the list grammar");
    return 0;
}
