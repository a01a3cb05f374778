// The devices of a bench session: steps, the range they may cover, and the rows of a plan.
#include "app/cli/each_devices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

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
        if (kind != app::StepKind::Step) continue;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(step, c.step);
    }
}

TEST(EachDevices, RangesThatLeaveTheirBoundsAreRefused) {
    const std::uint8_t mask24[4] = {255, 255, 255, 0};
    const std::uint8_t mask26[4] = {255, 255, 255, 192};
    const std::uint8_t mask16[4] = {255, 255, 0, 0};
    struct Case {
        std::vector<std::uint8_t> first;
        const std::uint8_t* mask;
        unsigned step, count;
        const char* refusal;  // after "ERROR! OPTION WORD with --count N: "; "" fits
    };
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
        const int numbers = static_cast<int>(c.first.size());
        const char* option = numbers == 4 ? "-setip" : "-setmac";
        SCOPED_TRACE(std::to_string(c.first.back()) + "+" + std::to_string(c.step) + " x" +
                     std::to_string(c.count));
        const std::string refusal =
            app::StepRangeRefusal(option, "W", c.first.data(), numbers, c.mask, c.step, c.count);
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

// A spreadsheet's "CSV UTF-8" begins with a byte order mark: read past, it leaves the first
// row as typed.
TEST(EachDevices, APlanAfterAByteOrderMark) {
    const std::vector<app::PlanRow> rows = app::PlanRows("\xEF\xBB\xBF-setcan,500\r\n-setcan 1000");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].line, 1);
    EXPECT_EQ(rows[0].words, (std::vector<std::string>{"-setcan", "500"}));
    EXPECT_EQ(rows[1].words, (std::vector<std::string>{"-setcan", "1000"}));
    EXPECT_EQ(app::PlanTextFault("\xEF\xBB\xBF-setcan,500\r\n"), "");
}

TEST(EachDevices, PlanTextsThatAreRefused) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* fault;  // "" holds
    };
    const Case cases[] = {
        {"-setcan 500\n# a \"quoted\" note\n-setcan,\"1000\"\n", ""},
        {"-setmot,0x0001,0x0002,VEL,0x03E8,\",\"\n", ""},
        {"-setmot,0x0001,0x0002,VEL,\"0x\"\"03E8\",\",\"\n", ""},  // "" inside quotes
        {"-setcan\t500\r\n", ""},
        {"# \xC3\xA9tabli 5\" display\n", ""},  // a comment: its quotes are not read
        {"-setcan 500\n-setcan 1000\0 -setip 1.2.3.4\n"s, " line 2 holds the control byte 0x00"},
        {"-setcan 500\n\n# \x1B[31m\n"s, " line 3 holds the control byte 0x1b"},
        {"-setcan 500\r-setcan 1000\n", " line 1 holds the control byte 0x0d"},  // CR inside
        {"-setcan 500\x7F\n", " line 1 holds the control byte 0x7f"},
        {"-setcan,\"500\n-setcan 1000\n", " line 1 has an unbalanced double quote"},
        {"-setcan 500\n-setmot,0x0001,0x0002,VEL,0x03E8,\",\n",
         " line 2 has an unbalanced double quote"},
        {"-setcan \"500\n", " line 1 has an unbalanced double quote"},
        {"\xFF\xFE-\0s\0"s, " is in UTF-16 (save it as UTF-8 or plain text)"},
        {"\xFE\xFF\0-\0s"s, " is in UTF-16 (save it as UTF-8 or plain text)"},
        {"-\0s\0e\0t\0"s, " is in UTF-16 (save it as UTF-8 or plain text)"},  // no mark
        {"\0-\0s\0e\0t"s, " is in UTF-16 (save it as UTF-8 or plain text)"},
        {"\xFF\xFE\0\0-\0\0\0"s, " is in UTF-32 (save it as UTF-8 or plain text)"},
        {"\0\0"s, " line 1 holds the control byte 0x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::PlanTextFault(c.text), c.fault);
    }
}

// The addresses of a session's devices, across all of them.
TEST(EachDevices, AddressesNoUnitMayHave) {
    const auto ip = [](std::uint8_t last, std::uint8_t maskLast = 0, std::uint8_t router = 1) {
        app::UnitAddress u;
        u.numbers = 4;
        const std::uint8_t v[4] = {192, 168, 2, last}, m[4] = {255, 255, 255, maskLast},
                           g[4] = {192, 168, 2, router};
        std::memcpy(u.value, v, 4);
        std::memcpy(u.mask, m, 4);
        std::memcpy(u.router, g, 4);
        return u;
    };
    const auto mac = [](std::uint8_t last) {
        app::UnitAddress u;
        u.numbers = 6;
        const std::uint8_t v[6] = {2, 0, 0, 0, 0, last};
        std::memcpy(u.value, v, 6);
        return u;
    };
    const app::UnitAddress none;  // -setcan, -setmot
    struct Case {
        const char* name;
        std::vector<app::UnitAddress> units;
        std::size_t unit, same;
        const char* why;  // "" holds
    };
    const Case cases[] = {
        {"a range", {ip(25), ip(26), ip(27)}, 0, 0, ""},
        {"the network's", {ip(0)}, 0, 0, "the network's address of 192.168.2.0/255.255.255.0"},
        {"the broadcast",
         {ip(25), ip(255)},
         1,
         0,
         "the broadcast address of 192.168.2.0/255.255.255.0"},
        {"the router's", {ip(25), ip(1)}, 1, 0, "the router's address"},
        {"the router's, any", {ip(200, 0, 200)}, 0, 0, "the router's address"},
        {"a /26 network",
         {ip(64, 192)},
         0,
         0,
         "the network's address of 192.168.2.64/255.255.255.192"},
        {"a /26 broadcast",
         {ip(127, 192)},
         0,
         0,
         "the broadcast address of 192.168.2.64/255.255.255.192"},
        {"a /26 host", {ip(65, 192), ip(126, 192)}, 0, 0, ""},
        {"a /31 has both", {ip(0, 254, 9), ip(255, 254, 9)}, 0, 0, ""},
        {"a /32", {ip(7, 255, 9)}, 0, 0, ""},
        {"twice", {ip(25), none, ip(26), ip(25)}, 3, 0, "given to an earlier device too"},
        {"a MAC twice",
         {mac(16), ip(16), mac(17), mac(16)},
         3,
         0,
         "given to an earlier device too"},
        {"an IP and a MAC alike", {mac(16), ip(16)}, 0, 0, ""},
        {"no addresses", {none, none}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::AddressFault f = app::FirstAddressFault(c.units);
        EXPECT_EQ(f.why, c.why);
        if (*c.why == '\0') continue;
        EXPECT_EQ(f.unit, c.unit);
        EXPECT_EQ(f.repeat, std::string(c.why).starts_with("given"));
        if (f.repeat) {
            EXPECT_EQ(f.same, c.same);
        }
    }
}

}  // namespace
