// Random command lines against the simulated gateway: about 2,000 of them, in shards that each
// run in a namespace of their own. Whatever the words, the utility never dies by a signal, exits
// only with 0 or -1, never hangs, and every request it sends is 104 bytes with one consistent
// motor block for the whole run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

constexpr int kShards = 20;
constexpr int kLinesPerShard = 100;
// Under wine every line starts a Windows process: the first 10 lines of each shard, 200 in all,
// keep the wine lane within minutes.
constexpr int kLinesPerShardUnderWine = 10;

class LineMaker {
  public:
    explicit LineMaker(unsigned seed) : rng(seed) {}

    std::vector<std::string> Line() {
        std::vector<std::string> words;
        const int n = Pick(0, 7);
        for (int k = 0; k < n; ++k) words.push_back(Word());
        // Most lines get a word that decides the run early; lines without one are boot-load runs,
        // which take four seconds each.
        if (Pick(0, 99) < 95) {
            static const char* decisive[] = {"-setip",  "-setmac",   "-setcan", "-reset",   "-?",
                                             "-setmot", "-sendpswd", "--help",  "--version"};
            words.insert(words.begin() + Pick(0, static_cast<int>(words.size())),
                         decisive[Pick(0, 8)]);
        }
        return words;
    }

  private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    std::string Digits(int len) {
        std::string s;
        for (int k = 0; k < len; ++k) s += static_cast<char>('0' + Pick(0, 9));
        return s;
    }

    std::string Word() {
        static const char* fixed[] = {"-?",
                                      "-reload",
                                      "-reset",
                                      "-setip",
                                      "-setmac",
                                      "-setcan",
                                      "-setmot",
                                      "-sendpswd",
                                      "-RESET",
                                      ",",
                                      ".",
                                      "1000",
                                      "500",
                                      "127.0.0.2",
                                      "127.0.0.1",
                                      "192.168.2.25",
                                      "255.255.255.0",
                                      "1.2.3.4.5.6",
                                      "VEL",
                                      "ABCDEFGH",
                                      "0xFFFF",
                                      "0x12G4",
                                      "0x1",
                                      "",
                                      " "};
        switch (Pick(0, 9)) {
            case 0:
            case 1:
            case 2:
                return fixed[Pick(0, static_cast<int>(std::size(fixed)) - 1)];
            case 3:
                return Digits(Pick(1, 6));
            case 4: {  // dotted numbers, sometimes malformed
                std::string s;
                const int groups = Pick(1, 8);
                for (int g = 0; g < groups; ++g) {
                    if (g > 0) s += Pick(0, 15) == 0 ? ".." : ".";
                    s += Digits(Pick(0, 5));
                }
                if (Pick(0, 5) == 0) s += Pick(0, 1) ? "." : " x";
                return s;
            }
            case 5:
            case 6: {  // a motor-list value
                static const char hex[] = "0123456789abcdefABCDEFgx";
                std::string s = Pick(0, 4) ? "0x" : "x0";
                for (int k = Pick(2, 6); k > 0; --k) s += hex[Pick(0, 23)];
                return s;
            }
            case 7: {  // a long word
                static const char chars[] = "0123456789.,x ";
                std::string s;
                for (int k = Pick(26, 300); k > 0; --k) s += chars[Pick(0, 13)];
                return s;
            }
            case 8: {  // bytes from 0x80 up
                std::string s;
                for (int k = Pick(1, 12); k > 0; --k) s += static_cast<char>(Pick(0x80, 0xFF));
                if (Pick(0, 1)) s = "1.2.3." + s;
                return s;
            }
            default:
                return Pick(0, 1) ? "0x0001" : "0x03E8";
        }
    }

    std::mt19937 rng;
};

using harness::Show;

class RandomLines : public harness::NamespaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomLines, NeverCrashHangOrSendAMalformedRequest) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0", "--run-ms", "600000"},
                     {"VENDREL_SIM_ACCESS_VALUE=7"});
    LineMaker maker(static_cast<unsigned>(GetParam()) * 7919u + 1u);
    std::size_t seen = 0;
    const int lines = harness::UtilityIsWindowsProgram() ? kLinesPerShardUnderWine : kLinesPerShard;
    for (int line = 0; line < lines; ++line) {
        std::vector<std::string> words = maker.Line();
        harness::RunOptions opts;
        opts.env = {"VENDREL_ACCESS_VALUE=7"};
        opts.timeoutMs = 8000;
        const auto r = harness::RunVendrel(words, opts);
        ASSERT_FALSE(r.timedOut) << Show(words);
        ASSERT_EQ(r.termSignal, 0) << Show(words);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 255) << r.exitCode << " " << Show(words);

        // The requests of this run: a marker datagram sent now reaches the gateway after
        // everything the run sent (loopback keeps the order), so once the marker is logged the
        // run's requests are all there.
        const std::uint8_t marker[1] = {0x77};
        platform::SendTo(platform::UniqueSocket(platform::OpenUdpSocket()).Get(), marker, 1,
                         platform::kLoopbackAddress, 50026);
        std::size_t markerAt = 0;
        ASSERT_TRUE(harness::WaitFor(
            [&] {
                const auto all = sim.Log("request");
                for (std::size_t k = seen; k < all.size(); ++k) {
                    if (all[k].bytes.size() == 1 && all[k].bytes[0] == 0x77) {
                        markerAt = k;
                        return true;
                    }
                }
                return false;
            },
            5000))
            << "the gateway never logged the marker after " << Show(words);
        const auto reqs = sim.Log("request");
        std::vector<std::uint8_t> block;
        for (std::size_t k = seen; k < markerAt; ++k) {
            const auto& b = reqs[k].bytes;
            ASSERT_EQ(b.size(), 104u) << Show(words);
            std::vector<std::uint8_t> mine(b.begin() + 24, b.end());
            if (block.empty()) block = mine;
            EXPECT_EQ(mine, block) << "the motor block changed within a run: " << Show(words);
            EXPECT_TRUE(mine[0] == 0 || mine[0] == 0x5A) << Show(words);
            EXPECT_LE(mine[1], 3) << Show(words);
            if (mine[0] == 0) {
                EXPECT_EQ(mine, std::vector<std::uint8_t>(80, 0)) << Show(words);
            }
        }
        if (r.exitCode == 255) {
            EXPECT_EQ(markerAt, seen) << "a refused line sent " << Show(words);
        }
        seen = markerAt + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomLines, ::testing::Range(0, kShards));

}  // namespace
