#include "app/cli/input_hints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(InputHints, MacNotation) {
    const std::string prefix = "vendrel: -setmac takes six decimal numbers between dots: ";
    struct Case {
        const char* word;
        const char* decimal;  // nullptr: no hint
    };
    const Case cases[] = {
        {"00:11:22:33:44:55", "0.17.34.51.68.85"},
        {"00-1a-2B-ff-4:5", nullptr},  // the separators differ
        {"00-1a-2B-ff-4-5", "0.26.43.255.4.5"},
        {"aa.bb.cc.dd.ee.ff", "170.187.204.221.238.255"},
        {"00:11:22:33:44", nullptr},  // five numbers
        {"00:11:22:33:44:55:66", nullptr},
        {"00:11:22:33:44:555", nullptr},  // three digits
        {"00::22:33:44:55", nullptr},
        {"0011.2233.4455", nullptr},
        {"00/11/22/33/44/55", nullptr},
        {"001122334455", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::string want =
            c.decimal ? prefix + c.word + " is written " + c.decimal + "\n" : std::string();
        EXPECT_EQ(app::MacNotationHint(c.word), want) << c.word;
    }
}

TEST(InputHints, MulticastMacIsTheOneWithAnOddFirstNumber) {
    const std::uint8_t multicast[] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t broadcast[] = {255, 255, 255, 255, 255, 255};
    const std::uint8_t local[] = {2, 0, 0, 0, 0, 25};
    const std::uint8_t global[] = {0, 17, 34, 51, 68, 85};
    EXPECT_EQ(app::MulticastMacWarning(multicast).rfind("vendrel: warning: 1.2.3.4.5.6 is a "
                                                        "multicast MAC address",
                                                        0),
              0u);
    EXPECT_NE(app::MulticastMacWarning(broadcast).find("255.255.255.255.255.255"),
              std::string::npos);
    EXPECT_EQ(app::MulticastMacWarning(local), "");
    EXPECT_EQ(app::MulticastMacWarning(global), "");
}

TEST(InputHints, CanRateNamesTheRatesTaken) {
    EXPECT_EQ(app::CanRateHint("250"),
              "vendrel: -setcan takes 1000 or 500 (kbit/s), not \"250\"\n");
    // A long word is not echoed back in full.
    EXPECT_EQ(app::CanRateHint(std::string(200, '9').c_str()),
              "vendrel: -setcan takes 1000 or 500 (kbit/s)\n");
}

}  // namespace
