// ParseOctets on arbitrary words: it writes no byte outside its six, and its verdict and the
// octets it stores agree with the grammar as read plainly below.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/converters.h"
#include "fuzz/check.h"

namespace {

using fuzzing::Check;

constexpr std::size_t kDest = 6;       // the most octets a text can hold
constexpr std::size_t kExamined = 25;  // characters the converter may look at
constexpr std::uint8_t kFillA = 0xA5;
constexpr std::uint8_t kFillB = 0x5A;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A group of 1 to 3 decimal digits, or nothing.
std::optional<std::uint8_t> GroupValue(std::string_view group) {
    if (group.empty() || group.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char c : group) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(value % 256);
}

std::vector<std::string_view> SplitOnDots(std::string_view text) {
    std::vector<std::string_view> groups;
    for (;;) {
        const std::size_t dot = text.find('.');
        groups.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return groups;
        text.remove_prefix(dot + 1);
    }
}

// The accepted grammar: the word up to its first NUL or space, which must stand among the first
// 25 characters, is four or six groups of 1 to 3 digits joined by single dots. The octets, or
// nothing for a refused word.
std::optional<std::vector<std::uint8_t>> ReadOctets(std::string_view word) {
    const std::size_t end = word.find_first_of(std::string_view(" \0", 2));
    if (end == std::string_view::npos || end >= kExamined) return std::nullopt;
    const std::vector<std::string_view> groups = SplitOnDots(word.substr(0, end));
    if (groups.size() != 4 && groups.size() != 6) return std::nullopt;
    std::vector<std::uint8_t> octets;
    for (std::string_view g : groups) {
        const std::optional<std::uint8_t> v = GroupValue(g);
        if (!v) return std::nullopt;
        octets.push_back(*v);
    }
    return octets;
}

// The numbers a refused word completed before its fault: the leading groups that a dot ends.
std::vector<std::uint8_t> CompletedGroups(std::string_view word) {
    std::vector<std::uint8_t> done;
    const std::vector<std::string_view> groups = SplitOnDots(word.substr(0, kExamined));
    for (std::size_t k = 0; k + 1 < groups.size(); ++k) {
        const std::optional<std::uint8_t> v = GroupValue(groups[k]);
        if (!v) break;
        done.push_back(*v);
    }
    return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The word as a command line hands it over: up to its NUL, in a buffer of exactly that
    // length, so that a read past the NUL is an out-of-bounds read.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    std::vector<char> text(input.size() + 1, '\0');
    input.copy(text.data(), input.size());

    // Two runs over differently filled destinations: a byte that came out alike was written.
    fuzzing::Guarded<kDest> a(kFillA), b(kFillB);
    int count = -1;
    const bool okA = app::ParseOctets(text.data(), a.Data(), &count);
    const bool okB = app::ParseOctets(text.data(), b.Data());
    Check(a.GuardIntact() && b.GuardIntact(), "a byte past the six octets was written");
    Check(okA == okB, "the verdict depends on the destination or on the count being asked for");

    std::size_t written = 0;
    while (written < kDest && a.Data()[written] == b.Data()[written]) ++written;
    for (std::size_t k = written; k < kDest; ++k) {
        Check(a.Data()[k] == kFillA && b.Data()[k] == kFillB, "the octets written are no prefix");
    }

    const std::string_view whole(text.data(), text.size());
    const std::optional<std::vector<std::uint8_t>> expected = ReadOctets(whole);
    Check(okA == expected.has_value(), "the verdict disagrees with the grammar");
    if (okA) {
        Check(count == static_cast<int>(expected->size()), "the count is not the number read");
        Check(written == expected->size(), "not exactly the numbers read were stored");
        for (std::size_t k = 0; k < written; ++k) {
            Check(a.Data()[k] == (*expected)[k], "a stored octet differs from its group");
        }
    } else {
        Check(count == -1, "a refused word reported a count");
        const std::vector<std::uint8_t> done = CompletedGroups(whole);
        Check(written <= done.size(), "a refused word stored a number it never completed");
        for (std::size_t k = 0; k < written; ++k) {
            Check(a.Data()[k] == done[k], "a stored octet differs from its group");
        }
    }
    return 0;
}
