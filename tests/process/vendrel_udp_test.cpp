// The utility against the simulated gateway, each case in a private network namespace: the exact
// output, the exit code, and the bytes and destinations the gateway received.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::Bytes;
using harness::kBanner;
using harness::kDiscovery;
using harness::Requests;
using harness::RunVendrel;

// The cases compare this address with the log's destinations and with the "Connect to" line, so a
// simulator started with another address needs its own expected text.
const std::string kGateway = "127.0.0.2";

// Every discovery broadcast of a run: to the limited broadcast address, 104 bytes, byte 0 = 0xAA
// (or 0xA3 in a reset run), and the same bytes 1..103 as `rest` holds.
void ExpectBroadcasts(const std::vector<harness::LogEntry>& reqs, const Bytes& rest) {
    std::size_t broadcasts = 0;
    for (auto& r : reqs) {
        if (r.to != "255.255.255.255") continue;
        ++broadcasts;
        // A failed ASSERT leaves only this helper, not the calling test. It stands before the byte
        // comparisons because they index the datagram without a bounds check of their own.
        ASSERT_EQ(r.bytes.size(), 104u);
        EXPECT_TRUE(r.bytes[0] == 0xAA || r.bytes[0] == 0xA3);
        // The comparison runs for the length of `rest`, starting at byte 1, so `rest` must hold no
        // more than 103 bytes. Byte 0 is left out because it alone may differ between broadcasts.
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), r.bytes.begin() + 1)) << r.raw;
    }
    // Without this count a log with no broadcast at all would pass, since the loop skips other
    // destinations.
    EXPECT_GE(broadcasts, 1u);
}

class VendrelUdp : public harness::NamespaceTest {};

// One run and what it must produce. `completion` is the end of standard output and has no newline,
// because the utility's last line is compared without one.
struct ConfigCase {
    std::vector<std::string> words;
    std::string completion;
    Bytes head;  // bytes 0.. of the unicast command; the rest up to 24 are zero
};

class ConfigurationRuns : public VendrelUdp, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationRuns, SendTheCommandOnceToTheGatewayThatAnswered) {
    // The delayed answer leaves time for several discovery broadcasts: at one every 20 ms, about
    // seven fit into 150 ms.
    harness::Sim sim({"--address", kGateway, "--delay-ms", "150"});
    const ConfigCase& c = GetParam();
    const auto r = RunVendrel(c.words);
    sim.Stop();
    EXPECT_EQ(r.out, kBanner + kDiscovery + "        Connect to " + kGateway + "\n" + c.completion);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);

    const auto reqs = Requests(sim);
    // At least one broadcast and the command must be there. This also keeps back() and the range
    // ending at end() - 1 valid.
    ASSERT_GE(reqs.size(), 2u);
    const auto& last = reqs.back();
    EXPECT_EQ(last.to, kGateway) << "the command goes by unicast to the reported address";
    ASSERT_EQ(last.bytes.size(), 104u);
    // Starting from zeros makes the bytes beyond `head` part of the check: for -setcan 500 the
    // command must be A4 1C followed by 22 zeros.
    Bytes expected(24, 0);
    std::copy(c.head.begin(), c.head.end(), expected.begin());
    EXPECT_EQ(Bytes(last.bytes.begin(), last.bytes.begin() + 24), expected);
    for (std::size_t k = 0; k + 1 < reqs.size(); ++k) EXPECT_EQ(reqs[k].to, "255.255.255.255");
    // The last entry is the command and is dropped. These runs carry no motor settings, so bytes 1
    // to 103 of the broadcasts must be zero.
    ExpectBroadcasts(std::vector<harness::LogEntry>(reqs.begin(), reqs.end() - 1), Bytes(103, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConfigurationRuns,
    ::testing::Values(
        ConfigCase{{"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"},
                   "        and update its IP",
                   {0xA2, 0x19, 0x02, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0xA8, 0xC0}},
        ConfigCase{
            {"-setmac", "1.2.3.4.5.6"}, "        and update its MAC", {0xA1, 6, 5, 4, 3, 2, 1}},
        ConfigCase{{"-setcan", "500"}, "        and update its CAN baud rate", {0xA4, 0x1C}},
        ConfigCase{{"-setcan", "1000"}, "        and update its CAN baud rate", {0xA4, 0x1A}}));

TEST_F(VendrelUdp, SetIpReachesTheGatewaysState) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "100"});
    const auto r = RunVendrel({"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"});
    ASSERT_EQ(r.exitCode, 0);
    // The command is the last thing the gateway receives; give it a moment to apply it.
    harness::WaitFor(
        [&] { return sim.StateField("ip").find("192.168.2.25") != std::string::npos; });
    // The result of the wait is not used, so this repeats the condition: if the wait ran out, the
    // test fails here and prints the gateway's state.
    EXPECT_NE(sim.StateField("ip").find("192.168.2.25"), std::string::npos) << sim.State();
    EXPECT_NE(sim.StateField("mask").find("255.255.255.0"), std::string::npos);
    EXPECT_NE(sim.StateField("router").find("192.168.2.1"), std::string::npos);
}

TEST_F(VendrelUdp, MotorBlockTravelsInEveryRequestOfTheRun) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "100"});
    const auto r = RunVendrel({"-setmot", "0x0001", "0x0002", "VEL", "0x03E8", ",", "0x0003",
                               "0x0004", "ABCDEFGH", "0x1234"});
    sim.Stop();
    EXPECT_EQ(r.out, kBanner + kDiscovery + "        Connect to " + kGateway +
                         "\n        and update motors settings");
    EXPECT_EQ(r.exitCode, 0);
    // The expected block fills bytes 24 to 103 of a request, hence 80 bytes. It is laid out by
    // field rather than by entry: the first numbers start at 2, the second numbers at 5, the names
    // at 8 in steps of 18, and the values at 62 in steps of 6.
    Bytes block(80, 0);
    block[0] = 0x5A;
    block[1] = 2;
    block[2] = 0x01;
    block[3] = 0x03;
    block[5] = 0x02;
    block[6] = 0x04;
    const char vel[] = "VEL";
    std::copy(vel, vel + 3, block.begin() + 8);
    const char abc[] = "ABCDEF";
    // The name typed was ABCDEFGH, but only six characters are expected; the bytes after them stay
    // zero.
    std::copy(abc, abc + 6, block.begin() + 26);
    // Values are stored low byte first, so 0x03E8 becomes E8 03 and 0x1234 below becomes 34 12.
    block[62] = 0xE8;
    block[63] = 0x03;
    block[68] = 0x34;
    block[69] = 0x12;
    const auto reqs = Requests(sim);
    ASSERT_GE(reqs.size(), 2u);
    // The broadcasts are checked as well as the final command: the block is present from the first
    // request on, while byte 0 tells the two kinds apart.
    for (auto& q : reqs) {
        ASSERT_EQ(q.bytes.size(), 104u);
        EXPECT_EQ(Bytes(q.bytes.begin() + 24, q.bytes.end()), block) << q.raw;
    }
    EXPECT_EQ(reqs.back().bytes[0], 0xA5);
    EXPECT_EQ(reqs.back().to, kGateway);
}

TEST_F(VendrelUdp, ResetBroadcastsBothCommandsEachCycleAndEndsSilently) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "150"});
    // The expected output has no help text, so "-?" after -reset must not turn the run into a help
    // run.
    const auto r = RunVendrel({"-reset", "-?"});
    // The run ends on a broadcast that gets no confirmation. The pause lets it reach the simulator
    // before the stop; losing it would make the request count odd and fail the last check.
    platform::SleepMs(50);
    sim.Stop();
    EXPECT_EQ(r.out, kBanner + kDiscovery);
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = Requests(sim);
    // Four requests are two full cycles, enough to show that the pair repeats.
    ASSERT_GE(reqs.size(), 4u);
    for (std::size_t k = 0; k < reqs.size(); ++k) {
        EXPECT_EQ(reqs[k].to, "255.255.255.255");
        // Even positions hold the discovery request and odd ones the reset command, so a lost or
        // swapped datagram shows up at its index.
        EXPECT_EQ(reqs[k].bytes[0], k % 2 == 0 ? 0xAA : 0xA3) << k;
        EXPECT_EQ(Bytes(reqs[k].bytes.begin() + 1, reqs[k].bytes.end()), Bytes(103, 0));
    }
    EXPECT_EQ(reqs.size() % 2, 0u) << "a cycle ends with its reset broadcast";
}

TEST_F(VendrelUdp, ReloadOpensTheGatewaysPage) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "100"});
    harness::FakeOpener opener;
    harness::RunOptions opts;
    // The environment entry puts the fake opener in the run's path, so the page request is
    // recorded and can be read back through Urls().
    opts.env = {opener.PathEnv()};
    const auto r = RunVendrel({"-RELOAD"}, opts);  // no option word: a boot-load run
    sim.Stop();
    EXPECT_EQ(r.out,
              kBanner + kDiscovery +
                  "        CAN-Ethernet gateway is switched to bootload mode\nIP = " + kGateway);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.seconds, 4.0) << "two pauses of two seconds";
    // Comparing the whole list also proves that the page was opened once, not repeatedly.
    EXPECT_EQ(opener.Urls(), std::vector<std::string>{"http://" + kGateway});
    // A gateway in a network of the host, a page opened: neither is remarked on.
    EXPECT_EQ(r.err.find("no network of this host"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no browser"), std::string::npos) << r.err;
    for (auto& q : Requests(sim)) {
        EXPECT_EQ(q.to, "255.255.255.255");
        EXPECT_EQ(q.bytes[0], 0xAA);
    }
}

TEST_F(VendrelUdp, AnEmptyMotorListMarksTheBootloadBroadcasts) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "100"});
    harness::FakeOpener opener;
    harness::RunOptions opts;
    opts.env = {opener.PathEnv()};
    // The "." closes the motor list before any entry, and -reload is then still read as a word of
    // its own.
    const auto r = RunVendrel({"-setmot", ".", "-reload"}, opts);
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = Requests(sim);
    ASSERT_GE(reqs.size(), 1u);
    for (auto& q : reqs) {
        // An empty list still produces a block: the marker 0x5A at byte 24 and an entry count of 0
        // at byte 25, unlike a run without -setmot, where both are zero.
        EXPECT_EQ(q.bytes[24], 0x5A);
        EXPECT_EQ(q.bytes[25], 0);
    }
}

TEST_F(VendrelUdp, WithTwoGatewaysTheReportedOneIsTheConfiguredOne) {
    harness::Sim sim({"--address", "127.0.0.2", "--address", "127.0.0.3", "--delay-ms", "100"});
    const auto r = RunVendrel({"-setcan", "1000"});
    sim.Stop();
    ASSERT_EQ(r.exitCode, 0);
    const auto reqs = Requests(sim);
    ASSERT_FALSE(reqs.empty());
    // Either gateway may be the one reported, so the address is read from the output. "Connect to
    // " is 11 characters long and both addresses are 9; an address of another length would need a
    // different cut.
    const std::string printed = r.out.substr(r.out.find("Connect to ") + 11, 9);
    EXPECT_EQ(reqs.back().to, printed);
}

TEST_F(VendrelUdp, RejectedCommandLinesSendNothing) {
    // One simulator serves all the runs below, so the single empty-log check at the end covers the
    // rejected lines, the help run and the version run together.
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0"});
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "ERROR! Select mode. Use -? flag for help\n"},
        {{"-setmac", "1.2.3.4"}, "ERROR! Wrong parameter format\n"},
        {{"-setip", "1.2.3.4", "255.255.255.0"}, "ERROR! Wrong parameter format\n"},
        {{"-setcan", "250"}, "ERROR! Unsupported CAN baud rate\n"},
        {{"-setmot", "0x0001", "0x0002", "A"}, "ERROR! Wrong parameter format. ErrCode=2\n"},
        {{"-sendpswd", "1.2.3"}, "ERROR! Wrong parameter format\n"},
    };
    for (auto& [words, line] : cases) {
        SCOPED_TRACE(harness::Show(words));
        const auto r = RunVendrel(words);
        EXPECT_EQ(r.out, kBanner + line);
        // A failing run returns -1, which an eight-bit exit status shows as 255.
        EXPECT_EQ(r.exitCode, 255);
    }
    const auto help = RunVendrel({"--help"});
    EXPECT_EQ(help.exitCode, 0) << "help asked for ends with 0";
    EXPECT_NE(help.out.find("use -reset -- to reset all settings"), std::string::npos);
    const auto version = RunVendrel({"--version"});
    EXPECT_EQ(version.out, kBanner);
    EXPECT_EQ(version.exitCode, 0);
    // A datagram sent by mistake gets time to arrive; stopping at once could leave the log empty
    // and hide it.
    platform::SleepMs(50);
    sim.Stop();
    EXPECT_TRUE(Requests(sim).empty());
}

// The bind line is printed as described, with no line end after it (one was added), in every
// run that looks for a gateway.
TEST_F(VendrelUdp, AHeldReplyPortEndsTheRunInsteadOfWaitingForEver) {
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0"});
    platform::UniqueSocket holder(platform::OpenUdpSocket());
    ASSERT_TRUE(platform::Bind(holder.Get(), platform::kAnyAddress, 50027));
    harness::RunOptions opts;
    opts.timeoutMs = 5000;
    const std::string line = "Can't bind udp socket. Error code = " +
                             std::to_string(harness::UtilitySocketErrors().addressInUse);
    for (const auto& words :
         {std::vector<std::string>{"-reset"}, std::vector<std::string>{"-setcan", "500"},
          std::vector<std::string>{"--list"}}) {
        SCOPED_TRACE(words[0]);
        const auto r = RunVendrel(words, opts);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, kBanner + kDiscovery + line);
        EXPECT_EQ(r.exitCode, 255);
    }
    holder.Reset();
}

TEST_F(VendrelUdp, WithoutAnAnswerItKeepsBroadcastingEvery20Ms) {
    // An answer after ten minutes cannot arrive within the two seconds the harness allows, so
    // being timed out is the expected result here.
    harness::Sim sim({"--address", kGateway, "--delay-ms", "600000"});
    harness::RunOptions opts;
    opts.timeoutMs = 2000;
    const auto r = RunVendrel({"-reload"}, opts);
    sim.Stop();
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.out, kBanner + kDiscovery);
    // The cadence by the gateway's clock. A late sim thread takes a few requests in at once,
    // so the median interval is read, not every one: about 20 ms; a loaded machine sends
    // less often, never more often, and still at least 20 a second.
    const auto reqs = Requests(sim);
    // Ten requests give at least nine intervals, so the median index below is valid. An
    // undisturbed run sends about 100 in two seconds.
    ASSERT_GE(reqs.size(), 10u);
    std::vector<double> gaps;
    for (std::size_t k = 1; k < reqs.size(); ++k) gaps.push_back(reqs[k].tMs - reqs[k - 1].tMs);
    // Only the middle element is needed, so the list is not fully sorted: with nine intervals
    // index 4 is the median, and with an even count the upper of the two middle ones is taken.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 18.0);
    EXPECT_LE(median, 50.0);
}

}  // namespace
