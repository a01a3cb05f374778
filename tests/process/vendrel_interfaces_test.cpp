// Discovery on a host with more than one interface, and the status line of the wait.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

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
    // As on a real host: no route of the limited broadcast to loopback.
    harness::TwoNetworks host("v", 1, harness::TwoNetworks::LoopbackBroadcast::kRemoved);
    const harness::Network& bench = host.bench;

    harness::Sim sim(
        {"--address", bench.peer, "--delay-ms", "100", "--http-port", "0", "--tcp-port", "0"}, {},
        bench.Enter());
    ASSERT_TRUE(sim.Ready());

    // One broadcast by the routing alone, as the utility used to send it, never reaches it.
    {
        platform::UniqueSocket s(platform::OpenUdpSocket());
        ASSERT_TRUE(platform::SetBroadcast(s.Get()));
        std::uint8_t probe[104] = {0x55};
        ASSERT_EQ(
            platform::SendTo(s.Get(), probe, sizeof probe, platform::kBroadcastAddress, 50026),
            104);
    }

    harness::RunOptions opts;
    opts.timeoutMs = 5000;
    const auto r = harness::RunVendrel({"-setcan", "1000"}, opts);
    harness::WaitFor([&] { return sim.Log("request").size() >= 2; }, 2000);
    sim.Stop();
    ASSERT_FALSE(r.timedOut) << "no gateway was found behind the second interface";
    EXPECT_EQ(r.out, kBanner + kDiscovery + "        Connect to " + bench.peer +
                         "\n        and update its CAN baud rate");
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = sim.Log("request");
    ASSERT_FALSE(reqs.empty());
    for (auto& q : reqs) EXPECT_NE(q.bytes[0], 0x55) << "the routed broadcast arrived";
    EXPECT_EQ(reqs.front().to, "255.255.255.255");
    EXPECT_EQ(reqs.front().from.rfind(bench.address + ":", 0), 0u) << reqs.front().from;
    EXPECT_EQ(reqs.back().to, bench.peer);
    EXPECT_EQ(reqs.back().bytes[0], 0xA4);
    EXPECT_EQ(reqs.back().bytes[1], 0x1A);
}
HARNESS_TEST_LABEL(VendrelInterfaces, AGatewayBehindTheSecondInterfaceIsFound, "links");

// A new gateway answers with its factory address, in no network of the host. By the routing
// table its command would take the default route out of the first link; it must leave by the
// second, where the reply came in. The office neighbour holds the factory address too, so a
// command that took the default route would land in its log.
TEST_F(VendrelInterfaces, TheCommandLeavesByTheLinkItsReplyCameIn) {
    const std::string factory = "172.16.5.5";
    harness::TwoNetworks host("f", 7, harness::TwoNetworks::LoopbackBroadcast::kRemoved);
    for (const harness::Network* n : {&host.office, &host.bench}) {
        // On the neighbour's link, the one that holds its address.
        Sh(n->Enter(), "ip addr add " + factory + "/32 dev $(ip -o addr show to " + n->peer +
                           " | cut -d' ' -f2)");
    }
    const std::vector<std::string> quiet = {"--http-port", "0", "--tcp-port", "0"};
    std::vector<std::string> decoyArgs = {"--address", factory, "--delay-ms", "3600000"};
    decoyArgs.insert(decoyArgs.end(), quiet.begin(), quiet.end());
    std::vector<std::string> gatewayArgs = {"--address", factory, "--delay-ms", "100"};
    gatewayArgs.insert(gatewayArgs.end(), quiet.begin(), quiet.end());
    harness::Sim decoy(decoyArgs, {}, host.office.Enter());
    harness::Sim sim(gatewayArgs, {}, host.bench.Enter());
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
    if (harness::UtilityIsWindowsProgram()) {
        // Windows sends by the interface's routes: with a router on that link the command
        // would go there, and the run says so (here the link has none).
        EXPECT_EQ(r.err.rfind("vendrel: gateway " + factory + " is in no network of this host", 0),
                  0u)
            << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.exitCode, 0);
    const auto reqs = sim.Log("request");
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().to, factory) << "the command did not arrive behind the second link";
    EXPECT_EQ(reqs.back().bytes[0], 0xA4);
    EXPECT_EQ(reqs.back().from.rfind(host.bench.address + ":", 0), 0u) << reqs.back().from;
    const auto heard = decoy.Log("request");
    EXPECT_FALSE(heard.empty()) << "the broadcasts go out of the first link too";
    for (auto& q : heard)
        EXPECT_EQ(q.to, "255.255.255.255") << "the command took the default route";
}
HARNESS_TEST_LABEL(VendrelInterfaces, TheCommandLeavesByTheLinkItsReplyCameIn, "links");

// The commonest bench: the laptop's one Ethernet port carries the default route, through a
// router that is not there, and the new gateway on the same switch answers with its factory
// address, in no network of the host. By the routes of that port its command would go to the
// router's link-layer address and never arrive; it must be sent as on the link.
TEST_F(VendrelInterfaces, AFactoryAddressOnTheDefaultRoutesLinkGetsItsCommand) {
    Namespace unit;
    Sh({}, "ip link add ra type veth peer name ran netns " + unit.Pid() +
               "; ip addr add 10.30.0.1/24 dev ra; ip link set ra up; ip route replace default "
               "via 10.30.0.254 dev ra");
    // The unit holds its factory address alone, and answers this host on the link.
    Sh(unit.Enter(),
       "ip link set lo up; ip addr add 192.168.2.25/24 dev ran; ip link set ran up; "
       "ip route add 10.30.0.0/24 dev ran");
    harness::Sim sim(
        {"--address", "192.168.2.25", "--delay-ms", "100", "--http-port", "0", "--tcp-port", "0"},
        {}, unit.Enter());
    ASSERT_TRUE(sim.Ready());
    harness::RunOptions opts;
    opts.timeoutMs = 8000;
    const auto r = harness::RunVendrel({"-setcan", "500", "--json", "--timeout", "5"}, opts);
    const auto configured = [&] {
        const auto reqs = sim.Log("request");
        return !reqs.empty() && reqs.back().bytes[0] == 0xA4;
    };
    harness::WaitFor(configured, 2000);
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind(kBanner + kDiscovery, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("        Connect to 192.168.2.25\n        and update its CAN baud rate"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["sent"], true);
    if (harness::UtilityIsWindowsProgram()) {
        // Windows sends it by the routes of the interface, and has no way around them but a
        // host route, which takes an administrator: the run says so.
        EXPECT_NE(r.err.find("vendrel: gateway 192.168.2.25 is in no network of this host, and "
                             "this system sends the command to it by the routes of the "
                             "interface its reply arrived on"),
                  std::string::npos)
            << r.err;
    } else {
        EXPECT_TRUE(configured()) << "the command went to the absent router";
        EXPECT_EQ(r.err.find("vendrel:"), std::string::npos) << r.err;
        const auto reqs = sim.Log("request");
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs.back().to, "192.168.2.25");
        EXPECT_EQ(reqs.back().from.rfind("10.30.0.1:", 0), 0u) << reqs.back().from;
    }
    Sh({}, "ip link del ra");
}
HARNESS_TEST_LABEL(VendrelInterfaces, AFactoryAddressOnTheDefaultRoutesLinkGetsItsCommand, "links");

// A host with more interfaces than a table of 32 held, the gateway behind the last one: the
// broadcasts leave through every interface, and --interface takes the last by name. Past the
// bound of what is used, the run says so.
TEST_F(VendrelInterfaces, EveryInterfaceTheHostListsCounts) {
    // Bridges without ports: links that need no kernel module. They come first, so that the
    // OS lists the gateway's link after all of them; one group, so that they go at once.
    auto bridges = [](int from, int to) {
        return "for k in $(seq " + std::to_string(from) + " " + std::to_string(to) +
               "); do echo \"link add md$k group 7 type bridge\"; echo \"addr add "
               "10.$((100 + k / 250)).$((k % 250)).1/24 brd + dev md$k\"; echo \"link set md$k "
               "up\"; done | ip -batch -";
    };
    Namespace bench;
    Sh({}, bridges(0, 39) + "; ip link add mz type veth peer name mzg netns " + bench.Pid() +
               "; ip addr add 10.250.0.1/24 dev mz; ip link set mz up");
    Sh(bench.Enter(), "ip link set lo up; ip addr add 10.250.0.2/24 dev mzg; ip link set mzg up");
    harness::Sim sim(
        {"--address", "10.250.0.2", "--delay-ms", "0", "--http-port", "0", "--tcp-port", "0"}, {},
        bench.Enter());
    ASSERT_TRUE(sim.Ready());
    harness::RunOptions opts;
    opts.timeoutMs = 8000;
    const std::string found = kBanner + kDiscovery +
                              "        Connect to 10.250.0.2\n        and update its CAN baud rate";
    for (const auto& words :
         {std::vector<std::string>{"-setcan", "1000", "--timeout", "5"},
          std::vector<std::string>{"--interface", "mz", "-setcan", "1000", "--timeout", "5"}}) {
        SCOPED_TRACE(harness::Show(words));
        const auto r = harness::RunVendrel(words, opts);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, found);
        EXPECT_EQ(r.err, "");
    }
    harness::WaitFor([&] { return sim.Log("request").size() >= 4; }, 2000);
    for (auto& q : sim.Log("request")) {
        EXPECT_EQ(q.from.rfind("10.250.0.1:", 0), 0u) << q.from;
    }
    sim.Stop();

    // Past the bound: the broadcasts leave through the first 512, and the line says so; an
    // interface past it is refused with the reason.
    Sh({}, bridges(40, 520));
    // Under wine every socket call goes through the wineserver: one cycle of sends out of 512
    // interfaces takes seconds there, where it takes milliseconds natively.
    if (harness::UtilityIsWindowsProgram()) opts.timeoutMs = 60000;
    const auto many = harness::RunVendrel({"-reset", "--timeout", "0.3"}, opts);
    EXPECT_EQ(many.exitCode, 255);
    EXPECT_NE(many.err.find("vendrel: this host lists 522 interfaces that can broadcast; the "
                            "requests leave through the first 512 of them\n"),
              std::string::npos)
        << many.err;
    const auto last = harness::RunVendrel({"--interface", "md520", "-reset"}, opts);
    EXPECT_EQ(last.exitCode, 255);
    // The bound is the reason given: md520 is up and can broadcast (it said it was not).
    EXPECT_NE(last.out.find("ERROR! --interface md520: none of the first 512 interfaces that can "
                            "broadcast has that name or address, and only those are looked at "
                            "(this host lists 522): md0 (10.100.0.1), "),
              std::string::npos)
        << last.out;
    EXPECT_NE(last.out.find(" and 496 more\n"), std::string::npos) << last.out;
    EXPECT_EQ(last.out.find("is up and can broadcast"), std::string::npos) << last.out;
    // One by one, deleting hundreds of links takes half a minute; as one group, a moment.
    Sh({}, "ip link del mz; ip link del group 7");
}
HARNESS_TEST_LABEL(VendrelInterfaces, EveryInterfaceTheHostListsCounts, "links");
HARNESS_TEST_LABEL(VendrelInterfaces, EveryInterfaceTheHostListsCounts, "own-wineserver");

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
HARNESS_TEST_LABEL(VendrelInterfaces, TheWaitIsShownOnATerminalOnly, "console");

}  // namespace
