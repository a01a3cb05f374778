// --interface on a host with two links that the test builds itself: an office network with the
// default route on the first, the simulated gateway on a bench network behind the second. Only
// the chosen link carries the broadcasts.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gateway/datagrams.h"
#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;

class VendrelInterfaceChoice : public harness::NamespaceTest {};
HARNESS_SUITE_LABEL(VendrelInterfaceChoice, "links");

// Runs `run` while a boot-load request goes to the gateway at `to` every `periodMs`, from this
// host: its answers come to the utility's port unasked by the utility.
template <typename Run>
harness::Result WhileAsking(platform::Ipv4 to, Run run, unsigned periodMs = 20) {
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        const platform::UniqueSocket s(platform::OpenUdpSocket());
        std::uint8_t request[gateway::GatewayRequest::kSize] = {gateway::CmdBootload};
        for (int k = 0; k < 2000 && !stop; ++k) {
            platform::SendTo(s.Get(), request, sizeof request, to, gateway::kRequestPort);
            platform::SleepMs(periodMs);
        }
    });
    harness::Result r = run();
    stop = true;
    asker.join();
    return r;
}

TEST_F(VendrelInterfaceChoice, OnlyTheChosenLinkCarriesTheBroadcasts) {
    // Links and networks of their own, so that a test that built others just before (and whose
    // links the kernel removes a moment after it ends) is no neighbour of these.
    harness::TwoNetworks host("w", 5, harness::TwoNetworks::LoopbackBroadcast::kKept);
    const harness::Network &office = host.office, &bench = host.bench;
    const std::vector<std::string> quiet = {"--http-port", "0", "--tcp-port", "0"};
    auto args = [&](const std::string& address, const std::string& delay) {
        std::vector<std::string> a = {"--address", address, "--delay-ms", delay};
        a.insert(a.end(), quiet.begin(), quiet.end());
        return a;
    };
    // The office gateway never answers: it only shows what reached the office network.
    harness::Sim officeSim(args(office.peer, "600000"), {}, office.Enter());
    harness::Sim benchSim(args(bench.peer, "100"), {}, bench.Enter());
    ASSERT_TRUE(officeSim.Ready() && benchSim.Ready());
    auto settled = [](const harness::Sim& sim) {
        return harness::Settled([&] { return sim.Log("request").size(); });
    };
    harness::RunOptions opts;
    opts.timeoutMs = 8000;

    // By name: found behind the second link; nothing reached the office network.
    const auto byName = harness::Run({harness::UtilityPath(), "--interface", "wb", "-setcan",
                                      "1000", "--json", "--timeout", "5"},
                                     opts);
    ASSERT_FALSE(byName.timedOut);
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(
        byName.err.rfind(kBanner + kDiscovery +
                             "        Connect to 10.6.0.2\n        and update its CAN baud rate",
                         0),
        0u)
        << byName.err;
    ASSERT_TRUE(nlohmann::json::accept(byName.out)) << byName.out;
    const auto j = nlohmann::json::parse(byName.out);
    EXPECT_EQ(j["gateway"], "10.6.0.2");
    ASSERT_EQ(j["gateways"].size(), 1u);
    EXPECT_EQ(j["gateways"][0]["from"], "10.6.0.2");
    if (!harness::UtilityIsWindowsProgram()) {
        EXPECT_EQ(j["gateways"][0]["interface"], "wb");
    }
    std::size_t benchSeen = settled(benchSim);
    ASSERT_GE(benchSeen, 2u);
    for (auto& q : benchSim.Log("request")) {
        EXPECT_EQ(q.from.rfind("10.6.0.1:", 0), 0u) << q.from;
    }
    EXPECT_EQ(benchSim.Log("request").back().to, "10.6.0.2");
    EXPECT_EQ(settled(officeSim), 0u) << "a broadcast went out of the office link";

    // By address, on the office link: no gateway there answers, and nothing reaches the bench.
    const auto byAddress = harness::Run(
        {harness::UtilityPath(), "--interface", "10.5.0.1", "--timeout", "0.6", "-setcan", "500"},
        opts);
    EXPECT_EQ(byAddress.exitCode, 255);
    EXPECT_EQ(
        byAddress.out.rfind(kBanner + kDiscovery + "ERROR! No gateway answered within 0.6 s", 0),
        0u)
        << byAddress.out;
    const std::size_t officeSeen = settled(officeSim);
    EXPECT_GE(officeSeen, 5u);
    for (auto& q : officeSim.Log("request")) {
        EXPECT_EQ(q.to, "255.255.255.255");
        EXPECT_EQ(q.from.rfind("10.5.0.1:", 0), 0u) << q.from;
    }
    EXPECT_EQ(settled(benchSim), benchSeen) << "a broadcast went out of the bench link";

    // An unknown name: the line lists the interfaces that can broadcast; nothing is sent.
    const auto unknown =
        harness::Run({harness::UtilityPath(), "--interface", "nosuch0", "-reset"}, opts);
    EXPECT_EQ(unknown.exitCode, 255);
    const std::string line =
        "ERROR! --interface nosuch0: no interface of that name or address is up and can "
        "broadcast; those that can: ";
    ASSERT_EQ(unknown.out.rfind(kBanner + line, 0), 0u) << unknown.out;
    const std::string listed = unknown.out.substr(kBanner.size() + line.size());
    EXPECT_NE(listed.find(" (10.5.0.1)"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" (10.6.0.1)"), std::string::npos) << listed;
    if (!harness::UtilityIsWindowsProgram()) {
        EXPECT_EQ(listed, "wa (10.5.0.1), wb (10.6.0.1)\n");
    }
    EXPECT_EQ(settled(officeSim), officeSeen);
    EXPECT_EQ(settled(benchSim), benchSeen);
    officeSim.Stop();
    benchSim.Stop();
}

// A reply that arrives on a link that --interface did not choose is passed over, as one from a
// gateway that is not the target: here the office gateway answers requests that the test
// itself sends it, before the bench gateway answers the run's broadcasts.
TEST_F(VendrelInterfaceChoice, AReplyOnAnotherLinkIsPassedOver) {
    harness::TwoNetworks host("x", 7, harness::TwoNetworks::LoopbackBroadcast::kKept);
    const harness::Network &office = host.office, &bench = host.bench;
    auto args = [](const std::string& address, const std::string& delay) {
        return std::vector<std::string>{"--address",   address, "--delay-ms", delay,
                                        "--http-port", "0",     "--tcp-port", "0"};
    };
    harness::Sim officeSim(args(office.peer, "0"), {}, office.Enter());
    harness::Sim benchSim(args(bench.peer, "700"), {}, bench.Enter());
    ASSERT_TRUE(officeSim.Ready() && benchSim.Ready());
    harness::RunOptions opts;
    opts.timeoutMs = 8000;
    // The office gateway's answers to these come to the utility's port, on the office link.
    const auto r = WhileAsking({{10, 7, 0, 2}}, [&] {
        return harness::Run({harness::UtilityPath(), "--interface", "xb", "-setcan", "1000",
                             "--json", "--timeout", "5"},
                            opts);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("        Connect to 10.8.0.2\n        and update its CAN baud rate"),
              std::string::npos)
        << r.err;
    // Under wine the interface has the name Windows gives it.
    std::string passed =
        "vendrel: passed over gateway 10.7.0.2 from 10.7.0.2: its reply arrived on ";
    if (!harness::UtilityIsWindowsProgram()) passed += "xa, not on --interface xb\n";
    std::size_t named = 0;
    for (auto at = r.err.find(passed); at != std::string::npos; at = r.err.find(passed, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << r.err;
    ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["gateway"], "10.8.0.2");
    ASSERT_EQ(j["gateways"].size(), 2u) << "both are recorded";
    EXPECT_EQ(j["gateways"][0]["address"], "10.7.0.2");
    officeSim.Stop();
    benchSim.Stop();
    for (auto& q : officeSim.Log("request")) {
        EXPECT_EQ(q.bytes[0], gateway::CmdBootload) << "the office gateway was configured";
    }
    EXPECT_EQ(benchSim.Log("request").back().bytes[0], 0xA4);

    // Answers on the chosen link count from the first, even those that come before the first
    // broadcast: a list run while the bench gateway is asked every few ms lists it.
    harness::Sim answering(args(bench.peer, "0"), {}, bench.Enter());
    ASSERT_TRUE(answering.Ready());
    const auto list = WhileAsking(
        {{10, 8, 0, 2}},
        [&] {
            return harness::Run(
                {harness::UtilityPath(), "--interface", "xb", "--list", "--timeout", "0.5"}, opts);
        },
        5);
    EXPECT_EQ(list.exitCode, 0) << list.out << list.err;
    EXPECT_NE(list.out.find("10.8.0.2         from 10.8.0.2 "), std::string::npos) << list.out;
    EXPECT_EQ(list.err.find("passed over"), std::string::npos) << list.err;
}

}  // namespace
