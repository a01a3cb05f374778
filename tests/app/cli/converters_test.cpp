#include "app/cli/converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using app::ParseHex16;
using app::ParseOctets;

struct OctetCase {
    std::string text;
    bool ok;
    std::vector<int> octets;  // expected on success
};

class ParseOctetsTable : public ::testing::TestWithParam<OctetCase> {};

TEST_P(ParseOctetsTable, VerdictAndOctets) {
    const OctetCase& c = GetParam();
    std::uint8_t dest[16];
    std::memset(dest, 0xEE, sizeof dest);
    int count = 0;
    ASSERT_EQ(ParseOctets(c.text.c_str(), dest, &count), c.ok) << '"' << c.text << '"';
    if (!c.ok) return;
    ASSERT_EQ(count, static_cast<int>(c.octets.size()));
    for (std::size_t k = 0; k < c.octets.size(); ++k) EXPECT_EQ(dest[k], c.octets[k]) << k;
    // Nothing is written past the numbers read.
    for (std::size_t k = c.octets.size(); k < sizeof dest; ++k) EXPECT_EQ(dest[k], 0xEE) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Words, ParseOctetsTable,
    ::testing::Values(
        OctetCase{"192.168.2.25", true, {192, 168, 2, 25}},
        OctetCase{"1.2.3.4.5.6", true, {1, 2, 3, 4, 5, 6}},
        OctetCase{"1.2.3.4 5.6", true, {1, 2, 3, 4}}, OctetCase{"300.0.0.1", true, {44, 0, 0, 1}},
        OctetCase{"000.010.1.255", true, {0, 10, 1, 255}},
        OctetCase{"256.999.0.0", true, {0, 231, 0, 0}},
        OctetCase{"10.20.30.40.50.60", true, {10, 20, 30, 40, 50, 60}},
        OctetCase{"255.255.255.255.255.255", true, {255, 255, 255, 255, 255, 255}},
        OctetCase{"1.2.3", false, {}}, OctetCase{"1.2.3.4.5", false, {}},
        OctetCase{"1.2.3.4.5.6.7", false, {}}, OctetCase{"", false, {}},
        OctetCase{" 1.2.3.4", false, {}}, OctetCase{"1..2.3.4", false, {}},
        OctetCase{".1.2.3", false, {}}, OctetCase{"1234.1.1.1", false, {}},
        OctetCase{"1.2.3.4x", false, {}}, OctetCase{"1,2,3,4", false, {}},
        OctetCase{"1.2.3.-4", false, {}}, OctetCase{"+1.2.3.4", false, {}},
        OctetCase{"1.2.3.\xC0", false, {}}, OctetCase{"aa:bb:cc:dd:ee:ff", false, {}},
        // An empty or over-long last group is refused: its byte would be one nobody typed.
        OctetCase{"1.2.3.", false, {}}, OctetCase{"1.2.3.4567", false, {}},
        OctetCase{"1.2.3.4.5.", false, {}},
        // No end among the first 25 characters.
        OctetCase{"1.2.3.4.5.6.7.8.9.10.11.12.13", false, {}},
        OctetCase{"1.2.3.4" + std::string(40, '0'), false, {}},
        OctetCase{"1.2.3." + std::string(17, '9'), false, {}}));

TEST(ParseOctets, LongDigitGroupsStayInsideTheirBuffers) {
    // Every length of a digit run up to and past the examined 25 characters, in every group.
    for (int group = 0; group < 4; ++group) {
        for (int len = 1; len <= 40; ++len) {
            std::string parts[4] = {"1", "2", "3", "4"};
            parts[group] = std::string(static_cast<std::size_t>(len), '7');
            const std::string text = parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
            std::uint8_t dest[16];
            std::memset(dest, 0xEE, sizeof dest);
            EXPECT_EQ(ParseOctets(text.c_str(), dest), len <= 3) << text;
            for (int k = 4; k < 16; ++k) EXPECT_EQ(dest[k], 0xEE);
        }
    }
}

TEST(ParseOctets, StopsReadingAtTheTerminator) {
    // The text ends at its NUL; the bytes after it must not change the verdict.
    const char buf[] = {'1', '.', '2', '.', '3', '.', '4', '\0', '.', '5', '.', '6', 'x'};
    std::uint8_t dest[16];
    int count = 0;
    EXPECT_TRUE(ParseOctets(buf, dest, &count));
    EXPECT_EQ(count, 4);
}

struct HexCase {
    const char* text;
    unsigned value;
};

class ParseHex16Table : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHex16Table, Value) {
    EXPECT_EQ(ParseHex16(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Words, ParseHex16Table,
                         ::testing::Values(HexCase{"0x03e8", 0x03E8}, HexCase{"0x0000", 0},
                                           HexCase{"0xfffe", 0xFFFE}, HexCase{"0xFFFF", 0xFFFF},
                                           HexCase{"0x03E8Z", 0x03E8}, HexCase{"ab03E8", 0x03E8},
                                           HexCase{"0X03E8", 0x03E8}, HexCase{"xy0005", 5},
                                           HexCase{"0x123", 0xFFFF}, HexCase{"0x", 0xFFFF},
                                           HexCase{"0x12G4", 0xFFFF}, HexCase{"", 0xFFFF},
                                           HexCase{"0", 0xFFFF}, HexCase{"0x 123", 0xFFFF}));

}  // namespace
