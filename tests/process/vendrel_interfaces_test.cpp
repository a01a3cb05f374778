// Discovery on a host with more than one interface, and the status line of the wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"
#include "tests/process/namespaces.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;
using harness::Namespace;
using harness::Sh;

class VendrelInterfaces : public harness::NamespaceTest {};

// This namespace gets two links, like a laptop with the gateway cabled to its second port: the
// default route leads to an empty network on the first, the gateway sits behind the second. The
// limited broadcast follows the default route unless it is sent out of every interface.
TEST_F(VendrelInterfaces, AGatewayBehindTheSecondInterfaceIsFound) {
    Namespace office, bench;
    Sh({}, "ip link add va type veth peer name vax netns " + office.Pid() +
               "; ip link add vb type veth peer name vbg netns " + bench.Pid() +
               "; ip addr add 10.1.0.1/24 dev va; ip link set va up"
               "; ip addr add 10.2.0.1/24 dev vb; ip link set vb up"
               "; ip route add default via 10.1.0.2 dev va"
               // as on a real host: no route of the limited broadcast to loopback
               "; ip route del broadcast 255.255.255.255 dev lo table local");
    Sh(office.Enter(), "ip link set lo up; ip addr add 10.1.0.2/24 dev vax; ip link set vax up");
    Sh(bench.Enter(), "ip link set lo up; ip addr add 10.2.0.2/24 dev vbg; ip link set vbg up");

    harness::Sim sim(
        {"--address", "10.2.0.2", "--delay-ms", "100", "--http-port", "0", "--tcp-port", "0"}, {},
        bench.Enter());
    ASSERT_TRUE(sim.Ready());

    // One broadcast by the routing alone, as the utility used to send it, never reaches it.
    platform::Socket s = platform::OpenUdpSocket();
    ASSERT_TRUE(platform::SetBroadcast(s));
    std::uint8_t probe[104] = {0x55};
    ASSERT_EQ(platform::SendTo(s, probe, sizeof probe, platform::kBroadcastAddress, 50026), 104);
    platform::CloseSocket(s);

    harness::RunOptions opts;
    opts.timeoutMs = 5000;
    const auto r = harness::RunVendrel({"-setcan", "1000"}, opts);
    harness::WaitFor([&] { return sim.Log("request").size() >= 2; }, 2000);
    sim.Stop();
    ASSERT_FALSE(r.timedOut) << "no gateway was found behind the second interface";
    EXPECT_EQ(r.out, kBanner + kDiscovery +
                         "        Connect to 10.2.0.2\n        and update its CAN baud rate");
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = sim.Log("request");
    ASSERT_FALSE(reqs.empty());
    for (auto& q : reqs) EXPECT_NE(q.bytes[0], 0x55) << "the routed broadcast arrived";
    EXPECT_EQ(reqs.front().to, "255.255.255.255");
    EXPECT_EQ(reqs.front().from.rfind("10.2.0.1:", 0), 0u) << reqs.front().from;
    EXPECT_EQ(reqs.back().to, "10.2.0.2");
    EXPECT_EQ(reqs.back().bytes[0], 0xA4);
    EXPECT_EQ(reqs.back().bytes[1], 0x1A);
}

// A new gateway answers with its factory address, in no network of the host. By the routing
// table its command would take the default route out of the first link; it must leave by the
// second, where the reply came in. The office neighbour holds the factory address too, so a
// command that took the default route would land in its log.
TEST_F(VendrelInterfaces, TheCommandLeavesByTheLinkItsReplyCameIn) {
    const std::string factory = "172.16.5.5";
    Namespace office, bench;
    Sh({}, "ip link add va type veth peer name vax netns " + office.Pid() +
               "; ip link add vb type veth peer name vbg netns " + bench.Pid() +
               "; ip addr add 10.1.0.1/24 dev va; ip link set va up"
               "; ip addr add 10.2.0.1/24 dev vb; ip link set vb up"
               "; ip route add default via 10.1.0.2 dev va");
    Sh(office.Enter(), "ip link set lo up; ip addr add 10.1.0.2/24 dev vax; ip addr add " +
                           factory + "/32 dev vax; ip link set vax up");
    Sh(bench.Enter(), "ip link set lo up; ip addr add 10.2.0.2/24 dev vbg; ip addr add " + factory +
                          "/32 dev vbg; ip link set vbg up");
    const std::vector<std::string> quiet = {"--http-port", "0", "--tcp-port", "0"};
    std::vector<std::string> decoyArgs = {"--address", factory, "--delay-ms", "3600000"};
    decoyArgs.insert(decoyArgs.end(), quiet.begin(), quiet.end());
    std::vector<std::string> gatewayArgs = {"--address", factory, "--delay-ms", "100"};
    gatewayArgs.insert(gatewayArgs.end(), quiet.begin(), quiet.end());
    harness::Sim decoy(decoyArgs, {}, office.Enter());
    harness::Sim sim(gatewayArgs, {}, bench.Enter());
    ASSERT_TRUE(decoy.Ready());
    ASSERT_TRUE(sim.Ready());

    harness::RunOptions opts;
    opts.timeoutMs = 5000;
    const auto r = harness::RunVendrel({"-setcan", "1000"}, opts);
    harness::WaitFor(
        [&] {
            const auto reqs = sim.Log("request");
            return !reqs.empty() && reqs.back().to == factory;
        },
        2000);
    sim.Stop();
    decoy.Stop();
    EXPECT_EQ(r.out, kBanner + kDiscovery + "        Connect to " + factory +
                         "\n        and update its CAN baud rate");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = sim.Log("request");
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().to, factory) << "the command did not arrive behind the second link";
    EXPECT_EQ(reqs.back().bytes[0], 0xA4);
    EXPECT_EQ(reqs.back().from.rfind("10.2.0.1:", 0), 0u) << reqs.back().from;
    const auto heard = decoy.Log("request");
    EXPECT_FALSE(heard.empty()) << "the broadcasts go out of the first link too";
    for (auto& q : heard)
        EXPECT_EQ(q.to, "255.255.255.255") << "the command took the default route";
}

TEST_F(VendrelInterfaces, TheWaitIsShownOnATerminalOnly) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "1300"});
    harness::RunOptions opts;
    opts.stderrTerminal = true;
    const auto r = harness::RunVendrel({"-setcan", "500"}, opts);
    EXPECT_EQ(r.exitCode, 0);
    // Standard output is exactly what it is without a terminal.
    EXPECT_EQ(r.out, kBanner + kDiscovery +
                         "        Connect to 127.0.0.2\n        and update its CAN baud rate");
    EXPECT_EQ(r.err.rfind("\rWaiting for a gateway: 0 s, 1 requests sent by the default route", 0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("\rWaiting for a gateway: 1 s, "), std::string::npos) << r.err;
    // Cleared before the completion: blanks over the line, the cursor back at its start.
    const auto last = r.err.rfind('\r', r.err.size() - 2);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.err.back(), '\r');
    EXPECT_EQ(r.err.substr(last + 1, r.err.size() - last - 2).find_first_not_of(' '),
              std::string::npos)
        << r.err;

    const auto plain = harness::RunVendrel({"-setcan", "500"});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "");
}

}  // namespace
