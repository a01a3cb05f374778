// The devices of a bench session: steps, the range they may cover, and the rows of a plan.
#include "app/each_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A word without a plus sign gives None, which is distinct from Bad, where a plus sign is there
// but the number behind it is unusable. The rows hold both ends of the accepted step, 1 and 255,
// and the values just outside, 0 and 256.
TEST(EachDevices, StepWords) {
    struct Case {
        const char* word;
        app::StepKind kind;
        const char* address;
        unsigned step;
    };
    const Case cases[] = {
        {"192.168.2.25+1", app::StepKind::Step, "192.168.2.25", 1},
        {"2.0.0.0.0.16+255", app::StepKind::Step, "2.0.0.0.0.16", 255},
        {"192.168.2.25", app::StepKind::None, "", 0},
        {"1.2.3.4+", app::StepKind::Bad, "", 0},
        {"1.2.3.4+0", app::StepKind::Bad, "", 0},
        {"1.2.3.4+256", app::StepKind::Bad, "", 0},
        {"1.2.3.4+1000", app::StepKind::Bad, "", 0},
        {"1.2.3.4+-1", app::StepKind::Bad, "", 0},
        {"1.2.3.4+1+1", app::StepKind::Bad, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::string address;
        unsigned step = 0;
        const app::StepKind kind = app::SplitStep(c.word, address, step);
        EXPECT_EQ(kind, c.kind);
        // For None and Bad only the kind is checked, so the "" and 0 in those rows are never
        // compared with what the call left in the outputs.
        if (kind != app::StepKind::Step) continue;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(step, c.step);
    }
}

// The last number is first + step * (count - 1): 25 + 1 * 229 = 254 still fits, while 250 + 1 * 9
// = 259 is refused. The limit is tried on both sides, with and without a mask.
TEST(EachDevices, RangesThatLeaveTheirBoundsAreRefused) {
    // The cases keep bare pointers to these masks, so the arrays must outlive the table.
    const std::uint8_t mask24[4] = {255, 255, 255, 0};
    const std::uint8_t mask26[4] = {255, 255, 255, 192};
    const std::uint8_t mask16[4] = {255, 255, 0, 0};
    struct Case {
        std::vector<std::uint8_t> first;
        const std::uint8_t* mask;
        unsigned step, count;
        const char* refusal;  // after "ERROR! OPTION WORD with --count N: "; "" fits
    };
    // With mask26, .60 lies in the block .0 to .63, so a count of 3 ends on host .62, 4 hits the
    // broadcast address .63, and 5 leaves the network.
    const Case cases[] = {
        {{192, 168, 2, 25}, mask24, 1, 3, ""},
        {{192, 168, 2, 25}, mask24, 1, 230, ""},  // up to .254
        {{192, 168, 2, 25}, mask24, 1, 231, "the last address would be 192.168.2.255, past .254"},
        {{192, 168, 2, 250}, mask24, 1, 10, "the last number would reach 259, past 255"},
        {{192, 168, 2, 1}, mask24, 255, 2, "the last number would reach 256, past 255"},
        {{192, 168, 2, 60}, mask26, 1, 3, ""},  // .60 to .62
        {{192, 168, 2, 60},
         mask26,
         1,
         4,
         "the last address would be 192.168.2.63, the broadcast address of the network "
         "192.168.2.0/255.255.255.192"},
        {{192, 168, 2, 60},
         mask26,
         1,
         5,
         "the last address would be 192.168.2.64, outside the network "
         "192.168.2.0/255.255.255.192"},
        {{10, 0, 255, 200}, mask16, 10, 6, ""},  // .255.250: a host of a /16
        {{2, 0, 0, 0, 0, 16}, nullptr, 1, 240, ""},
        {{2, 0, 0, 0, 0, 16}, nullptr, 1, 241, "the last number would reach 256, past 255"},
        {{2, 0, 0, 0, 0, 16}, nullptr, 100, 10000, "the last number would reach 999916, past 255"},
    };
    for (const Case& c : cases) {
        // The length of the address picks the option: four numbers make an IP row, the six-number
        // rows are MACs and carry a null mask.
        const int numbers = static_cast<int>(c.first.size());
        const char* option = numbers == 4 ? "-setip" : "-setmac";
        SCOPED_TRACE(std::to_string(c.first.back()) + "+" + std::to_string(c.step) + " x" +
                     std::to_string(c.count));
        const std::string refusal =
            app::StepRangeRefusal(option, "W", c.first.data(), numbers, c.mask, c.step, c.count);
        // An accepted range must give an entirely empty string; a refusal must match the full
        // line, prefix and closing newline included.
        const std::string expected = *c.refusal == '\0'
                                         ? ""
                                         : "ERROR! " + std::string(option) + " W with --count " +
                                               std::to_string(c.count) + ": " + c.refusal + "\n";
        EXPECT_EQ(refusal, expected);
    }
}

TEST(EachDevices, PlanRows) {
    const std::vector<app::PlanRow> rows = app::PlanRows(
        "# header comment\n"
        "-setip 192.168.2.25 255.255.255.0 192.168.2.1\r\n"
        "   \n"
        "-setcan,500,\n"
        "-setmot, 0x0001 ,0x0002,VEL,0x03E8,\",\"\n"
        "  -setmac\t2.0.0.0.0.16");
    // Stops the test on a wrong count, because the checks below index up to rows[3].
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].words,
              (std::vector<std::string>{"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"}));
    EXPECT_EQ(rows[1].words, (std::vector<std::string>{"-setcan", "500"}));
    EXPECT_EQ(rows[2].words,
              (std::vector<std::string>{"-setmot", "0x0001", "0x0002", "VEL", "0x03E8", ","}));
    EXPECT_EQ(rows[3].line, 6);
    EXPECT_EQ(rows[3].words, (std::vector<std::string>{"-setmac", "2.0.0.0.0.16"}));
}

TEST(EachDevices, PlanLineWithNul) {
    using namespace std::string_literals;
    // The s suffix keeps NULs that a plain C string would end at. The third text is split in two
    // literals because "\00" would be read as one octal escape, swallowing the digit. Lines count
    // from 1, and 0 means no NUL was found.
    const std::pair<std::string, int> cases[] = {
        {"-setcan 500\n"s, 0},
        {""s, 0},
        {"\0"s, 1},
        {"-setcan 1000\n-setcan 500\0"s
         "0\n"s,
         2},
        {"# a\r\n\n-setcan 500\n\0\0"s, 4},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(app::PlanLineWithNul(text), line) << text;
}

}  // namespace
