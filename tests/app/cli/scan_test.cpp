#include "app/cli/scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/flow/run.h"
#include "tests/support/capture_stdout.h"
#include "vendrel/version.h"

namespace {

using app::RunMode;
using testing_support::Captured;

const std::string kBanner = VENDREL_NAME " " VENDREL_VERSION " - sets up CAN-Ethernet gateways\n";
const std::string kFormat = "ERROR! Wrong parameter format\n";
const std::string kHelp =
    "use -reload -- to reload gatway firmware\n"
    "use -setmac -- to set MAC address\n  EXAMPLE: vendrel.exe -setmac 1.2.3.4.5.6\n"
    "use -setip -- to set IP address, MASK, gateway IP\n"
    "  EXAMPLE: vendrel.exe -setip 192.168.2.25 255.255.255.0 192.168.2.1\n"
    "use -setcan -- to set CAN baudrate\nUse one of the list: 1000, 500\n"
    "  EXAMPLE: vendrel.exe -setcan 1000\n"
    "use -setmot -- to control motors parameters settings\n"
    "use -reset -- to reset all settings of gateway to default\n";

// A command line as the platform hands it over: word 0 is the program.
struct Words {
    std::vector<std::string> text;
    std::vector<char*> argv;
    explicit Words(std::vector<std::string> w) : text(std::move(w)) {
        text.insert(text.begin(), "vendrel");
        for (auto& s : text) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
};

struct Ended {
    std::vector<std::string> words;
    std::string out;  // after the banner
    int code;
};

class EndedRuns : public ::testing::TestWithParam<Ended> {};

// Every one of these ends in the option scan: the exact output, the exit code, and (since the
// run never got to discovery) no socket library start and nothing sent.
TEST_P(EndedRuns, OutputAndExitCode) {
    Words w(GetParam().words);
    int code = 0;
    const std::string out = Captured([&] { code = app::RunMain(w.argc(), w.argv.data()); });
    EXPECT_EQ(out, kBanner + GetParam().out);
    EXPECT_EQ(code, GetParam().code);
}

const std::string kLongWord(128, '1');

INSTANTIATE_TEST_SUITE_P(
    CommandLines, EndedRuns,
    ::testing::Values(
        Ended{{}, "ERROR! Select mode. Use -? flag for help\n", -1}, Ended{{"-?"}, kHelp, -1},
        Ended{{"x", "-?"}, kHelp, -1}, Ended{{"-?", "-reset"}, kHelp, -1},
        Ended{{"--version"}, "", 0}, Ended{{"-setmac"}, kFormat, -1},
        Ended{{"-setmac", "1.2.3.4.5.6", "x"}, kFormat, -1},
        Ended{{"x", "-setmac", "1.2.3.4.5.6"}, kFormat, -1}, Ended{{"x", "-setmac"}, kFormat, -1},
        Ended{{"-setmac", "0a:1b:2c:3d:4e:5f"}, kFormat, -1},
        Ended{{"-setmac", "1.2.3.4"}, kFormat, -1}, Ended{{"-setmac", "1.2.3.4.5."}, kFormat, -1},
        Ended{{"-setip", "1.2.3.4", "255.255.255.0"}, kFormat, -1},
        Ended{{"-setip", "1.2.3.4", "255.255.2x5.0", "1.2.3.1"}, kFormat, -1},
        Ended{{"-setip", "1.2.3.4", "255.255.255.0", "1.2.3."}, kFormat, -1},
        Ended{{"-setip", kLongWord, "255.255.255.0", "1.2.3.1"}, kFormat, -1},
        Ended{{"-setip", "1.2.3.4 " + std::string(130, 'x'), "255.255.255.0", "1.2.3.1"},
              kFormat,
              -1},
        Ended{{"-setcan"}, kFormat, -1},
        Ended{{"-setcan", "250"}, "ERROR! Unsupported CAN baud rate\n", -1},
        Ended{{"-setcan", "1000k"}, "ERROR! Unsupported CAN baud rate\n", -1},
        Ended{{"-setcan", "-reset"}, "ERROR! Unsupported CAN baud rate\n", -1},
        Ended{{"-setmot", "-reset"}, "ERROR! Wrong parameter format. ErrCode=1\n", -1},
        Ended{
            {"-setmot", "0x0001", "0x0002", "A"}, "ERROR! Wrong parameter format. ErrCode=2\n", -1},
        Ended{{"-sendpswd"}, kFormat, -1}, Ended{{"-sendpswd", "1.2.3.4", "x"}, kFormat, -1},
        Ended{{"x", "-sendpswd"}, kFormat, -1}, Ended{{"-sendpswd", "1.2.3"}, kFormat, -1},
        Ended{{"-sendpswd", "1.2.3.4.5.6"}, kFormat, -1},
        Ended{{"-sendpswd", "300.1.1.1"}, kFormat, -1},
        Ended{{"-sendpswd", kLongWord}, kFormat, -1}));

// Help asked for: the help text of "-?", then the rest of the usage, and 0.
TEST(Options, HelpAskedForPrintsTheWholeUsage) {
    for (const char* word : {"--help", "-h", "/?"}) {
        Words w({"x", word, "-reset"});
        int code = -1;
        const std::string out = Captured([&] { code = app::RunMain(w.argc(), w.argv.data()); });
        EXPECT_EQ(code, 0) << word;
        EXPECT_EQ(out.rfind(kBanner + kHelp + "use -sendpswd A.B.C.D", 0), 0u) << out;
        for (const char* part : {"VENDREL_ACCESS_VALUE", "Access value: ", "-setmot entries",
                                 "--timeout", "--interface", "--target", "--list", "--json",
                                 "--dry-run", "ErrCode=N", "Exit codes"})
            EXPECT_NE(out.find(part), std::string::npos) << word << ": " << part;
    }
}

// A number that does not fit an octet, or a word with more or fewer numbers than its option
// takes, is refused: never wrapped to another device's address, never cut short.
INSTANTIATE_TEST_SUITE_P(
    AddressWords, EndedRuns,
    ::testing::Values(
        Ended{{"-setip", "192.168.2.256", "255.255.255.0", "192.168.2.1"}, kFormat, -1},
        Ended{{"-setip", "192.168.2.25", "255.255.999.0", "192.168.2.1"}, kFormat, -1},
        Ended{{"-setip", "192.168.2.25", "255.255.255.0", "300.168.2.1"}, kFormat, -1},
        Ended{{"-setip", "192.168.2.25.7.7", "255.255.255.0", "192.168.2.1"}, kFormat, -1},
        Ended{{"-setip", "192.168.2.25", "255.255.255.0.0.0", "192.168.2.1"}, kFormat, -1},
        Ended{{"-setmac", "1.2.3.4.5.300"}, kFormat, -1},
        Ended{{"-setmac", "256.2.3.4.5.6"}, kFormat, -1},
        Ended{{"-sendpswd", "127.0.0.256"}, kFormat, -1},
        // An address that names no one host: 0.0.0.0 connects to this host on Linux.
        Ended{{"-sendpswd", "0.0.0.0"}, kFormat, -1},
        Ended{{"-sendpswd", "224.0.0.1"}, kFormat, -1},
        Ended{{"-sendpswd", "255.255.255.255"}, kFormat, -1}));

struct Scanned {
    std::vector<std::string> words;
    RunMode mode;
    int marker;
    int count;
};

class AcceptedScans : public ::testing::TestWithParam<Scanned> {};

TEST_P(AcceptedScans, ModeAndBlock) {
    Words w(GetParam().words);
    app::Command c;
    app::ScanResult r{};
    const std::string out = Captured([&] { r = app::ScanOptions(w.argc(), w.argv.data(), c); });
    EXPECT_TRUE(r.goesOn);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(c.said.empty());
    const app::RunState& st = c.values;
    EXPECT_EQ(st.mode, GetParam().mode);
    EXPECT_EQ(st.msg[24], GetParam().marker);
    EXPECT_EQ(st.msg[25], GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, AcceptedScans,
    ::testing::Values(
        Scanned{{"-RESET"}, RunMode::Reload, 0, 0}, Scanned{{"x"}, RunMode::Reload, 0, 0},
        Scanned{{"-reset", "-?"}, RunMode::Reset, 0, 0},
        Scanned{{"-reload", "-setip", "bad"}, RunMode::Reload, 0, 0},
        Scanned{{"-reset", "1", "2", "3", "4"}, RunMode::Reset, 0, 0},
        Scanned{{"-setmot"}, RunMode::SetMotors, 0x5A, 0},
        Scanned{{"-setmot", ".", "-reload"}, RunMode::Reload, 0x5A, 0},
        // A setting name spelled like an option acts as that option when the scan meets it.
        Scanned{{"-setmot", "0x0001", "0x0002", "-reset", "0x0010"}, RunMode::Reset, 0x5A, 1},
        Scanned{{"-setmot", "0x0001", "0x0002", "A", "0x0010", ",", ".", "-reload"},
                RunMode::Reload,
                0x5A,
                1},
        Scanned{{"-setmot", "0x0001", "0x0002", "A", "0x0010", ",", ".", "-setmot", "0x0003",
                 "0x0004", "B", "0x0020"},
                RunMode::SetMotors,
                0x5A,
                2}));

TEST(Options, AddressWordsAreConvertedInOrder) {
    Words w({"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"});
    app::Command cst;
    ASSERT_TRUE(app::ScanOptions(w.argc(), w.argv.data(), cst).goesOn);
    const app::RunState& st = cst.values;
    EXPECT_EQ(st.mode, RunMode::SetIp);
    const std::uint8_t ip[] = {192, 168, 2, 25}, mask[] = {255, 255, 255, 0},
                       gw[] = {192, 168, 2, 1};
    EXPECT_EQ(0, std::memcmp(st.ip, ip, 4));
    EXPECT_EQ(0, std::memcmp(st.mask, mask, 4));
    EXPECT_EQ(0, std::memcmp(st.gw, gw, 4));

    Words edge({"-setip", "0.0.0.0", "255.255.255.255", "000.255.009.1"});
    app::Command cste;
    ASSERT_TRUE(app::ScanOptions(edge.argc(), edge.argv.data(), cste).goesOn);
    const app::RunState& ste = cste.values;
    const std::uint8_t router[] = {0, 255, 9, 1};
    EXPECT_EQ(0, std::memcmp(ste.gw, router, 4));

    Words mac({"-setmac", "10.20.30.40.50.255"});
    app::Command cstm;
    ASSERT_TRUE(app::ScanOptions(mac.argc(), mac.argv.data(), cstm).goesOn);
    const app::RunState& stm = cstm.values;
    EXPECT_EQ(stm.mode, RunMode::SetMac);
    const std::uint8_t m[] = {0x0A, 0x14, 0x1E, 0x28, 0x32, 0xFF};
    EXPECT_EQ(0, std::memcmp(stm.mac, m, 6));
}

TEST(Options, CanRateCodes) {
    for (auto [word, code] : {std::pair{"1000", 0x1A}, std::pair{"500", 0x1C}}) {
        Words w({"-setcan", word});
        app::Command c;
        ASSERT_TRUE(app::ScanOptions(w.argc(), w.argv.data(), c).goesOn);
        const app::RunState& st = c.values;
        EXPECT_EQ(st.mode, RunMode::SetCan);
        EXPECT_EQ(st.canCode, code);
    }
}

TEST(Options, TheRequestStartsZeroed) {
    app::RunState st;
    for (std::uint8_t b : st.msg) ASSERT_EQ(b, 0);
}

}  // namespace
