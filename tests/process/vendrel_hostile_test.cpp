// Hostile peers: datagrams and frames that no gateway should send. The run must still end as it
// should, with the right gateway's address, without a crash, a hang or a spinning thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process/harness.h"

namespace {

const std::string kGateway = "127.0.0.2";

harness::Result RunVendrel(std::vector<std::string> words, std::vector<std::string> env = {}) {
    harness::RunOptions opts;
    opts.env = std::move(env);
    opts.timeoutMs = 10000;
    return harness::RunVendrel(std::move(words), opts);
}

std::string LastRequestTo(const harness::Sim& sim) {
    std::string to;
    for (auto& e : sim.Log("request")) to = e.to;
    return to;
}

class HostileUdp : public harness::NamespaceTest,
                   public ::testing::WithParamInterface<std::vector<std::string>> {};

// Each mode sends its datagrams before every real reply; only the real reply names 127.0.0.2.
TEST_P(HostileUdp, TheRunStillConfiguresTheRealGateway) {
    std::vector<std::string> args = {"--address", kGateway, "--delay-ms", "50"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    harness::Sim sim(args);
    const auto r = RunVendrel({"-setcan", "500"});
    sim.Stop();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("        Connect to " + kGateway + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(LastRequestTo(sim), kGateway);
    EXPECT_FALSE(sim.Log("hostile").empty()) << "the hostile datagrams were not sent";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostileUdp,
    ::testing::Values(std::vector<std::string>{"--hostile", "short", "--hostile-count", "50"},
                      std::vector<std::string>{"--hostile", "not-aa", "--hostile-count", "50"},
                      std::vector<std::string>{"--hostile", "oversized", "--hostile-count", "20"}));

TEST_F(HostileUdp, ABurstOfTenThousandRepliesFromSeveralGateways) {
    harness::Sim sim({"--address", "127.0.0.2", "--address", "127.0.0.3", "--address", "127.0.0.4",
                      "--delay-ms", "50", "--hostile", "flood", "--hostile-count", "3400"});
    const auto r = RunVendrel({"-setip", "10.0.0.5", "255.0.0.0", "10.0.0.1"});
    // The gateway is still sending its burst when the command arrives: let it catch up.
    harness::WaitFor([&] { return LastRequestTo(sim) != "255.255.255.255"; }, 5000);
    sim.Stop();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    // Whichever gateway it reports is the one it configures.
    const auto at = r.out.find("Connect to ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string printed = r.out.substr(at + 11, 9);
    EXPECT_EQ(LastRequestTo(sim), printed);
}

TEST_F(HostileUdp, RepliesBetweenTheTwoSendsOfAResetCycle) {
    // An answer at once lands while the cycle's reset broadcast is still to go.
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0", "--replies", "5"});
    const auto r = RunVendrel({"-reset"});
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = sim.Log("request");
    ASSERT_GE(reqs.size(), 2u);
    EXPECT_EQ(reqs.size() % 2, 0u);
    EXPECT_EQ(reqs.back().bytes[0], 0xA3);
}

class HostileTcp : public harness::NamespaceTest,
                   public ::testing::WithParamInterface<std::string> {};

// Whatever the gateway sends back or does to the connection, the password run ends as it
// should: after its wait, with 0 once the password went out, and its receive thread neither
// crashes nor spins. A gateway that resets the connection at once may do so before the password
// leaves (a slow client, under a sanitizer): then the send fails, and the run says so and ends
// with -1.
TEST_P(HostileTcp, ThePasswordRunEndsCleanly) {
    harness::Sim sim({"--address", kGateway, "--tcp-mode", GetParam(), "--send-back",
                      "0900000000000000", "--send-back", "05010203040506"},
                     {"VENDREL_SIM_ACCESS_VALUE=7"});
    const auto r = RunVendrel({"-sendpswd", kGateway}, {"VENDREL_ACCESS_VALUE=7"});
    sim.Stop();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    const bool sent = r.out.find("Password has been sent\n") != std::string::npos;
    if (GetParam() == std::string("reset") && !sent) {
        EXPECT_NE(r.out.find("ERROR! Can't send the command\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.exitCode, 255) << r.out;
    } else {
        EXPECT_TRUE(sent) << r.out;
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    EXPECT_GE(r.seconds, 2.0);
    // Where the utility ended the link, it did so right after its pause, by the gateway's
    // clock; where the gateway closed or reset it at once, the run's timeout bounds the hang.
    if (auto held = harness::Interval(sim.Log(), "password", "tcp-closed")) {
        EXPECT_LT(*held, 2000 + harness::kLateMs);
    }
    EXPECT_LT(r.cpuSeconds, 0.5) << "a receive loop spins";
    EXPECT_EQ(r.out.find("OnReceive"), std::string::npos) << "the link has no consumer";
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileTcp,
                         ::testing::Values("normal", "junk", "overlong", "burst101", "close",
                                           "reset"));

}  // namespace
