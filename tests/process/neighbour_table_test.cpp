// The neighbour table on a link this test builds, a veth pair whose two ends have link-layer
// addresses of their own: the platform's reading gives a neighbour's address once the kernel
// has learnt it and "unknown" for a host that never answered, and --list names the address of
// the gateway that answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gateway/datagrams.h"
#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;

class NeighbourTable : public harness::NamespaceTest {};
HARNESS_SUITE_LABEL(NeighbourTable, "links");
HARNESS_SUITE_LABEL(NeighbourTable, "own-wineserver");

constexpr const char* kOfficePeerMac = "02:00:00:0b:00:02";
constexpr const char* kBenchPeerMac = "02:00:00:0c:00:02";

// The OS's number of the interface `name`, or 0.
unsigned IndexOf(const std::string& name) {
    std::vector<platform::Interface> list;
    platform::ListBroadcastInterfaces(list);
    for (const platform::Interface& f : list) {
        if (name == f.name) return f.index;
    }
    return 0;
}

// The table's address for `address` on `index` as text, or "" while it is unknown.
std::string MacText(unsigned index, const std::string& address) {
    platform::Ipv4 a{};
    if (!platform::ParseIpv4(address.c_str(), a)) return "?";
    std::uint8_t mac[6] = {};
    if (!platform::NeighbourMac(index, a, mac)) return "";
    return gateway::ColonHexText(mac, sizeof mac);
}

// This host's two links, each neighbour's end given a known link-layer address. The office
// link is the one the table is read on directly; the bench link's table stays empty until the
// gateway behind it answers.
class Links {
  public:
    Links() : host("q", 11, harness::TwoNetworks::LoopbackBroadcast::kKept) {
        harness::Sh({},
                    "ip link set qa address 02:00:00:0b:00:01; "
                    "ip link set qb address 02:00:00:0c:00:01");
        harness::Sh(host.office.Enter(), std::string("ip link set qan address ") + kOfficePeerMac);
        harness::Sh(host.bench.Enter(), std::string("ip link set qbn address ") + kBenchPeerMac);
    }
    harness::TwoNetworks host;
};

// A datagram to each host makes the kernel ask for it: the neighbour that is there answers and
// its entry is complete; the one that is not stays unknown, as does any host on another link.
TEST_F(NeighbourTable, TheTableGivesTheAddressOfANeighbourThatAnswered) {
    Links links;
    const unsigned office = IndexOf("qa"), bench = IndexOf("qb");
    ASSERT_NE(office, 0u);
    ASSERT_NE(bench, 0u);
    const std::string peer = links.host.office.peer;  // 10.11.0.2
    const std::string absent = "10.11.0.3";
    EXPECT_EQ(MacText(office, peer), "") << "known before anything was sent";

    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    const platform::UniqueSocket s(platform::OpenUdpSocket());
    const std::uint8_t probe[1] = {0};
    for (const std::string& to : {peer, absent}) {
        platform::Ipv4 a{};
        ASSERT_TRUE(platform::ParseIpv4(to.c_str(), a));
        EXPECT_EQ(platform::SendTo(s.Get(), probe, 1, a, 9), 1) << to;
    }
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((got = MacText(office, peer)).empty() && std::chrono::steady_clock::now() < until) {
        platform::SleepMs(20);
    }
    EXPECT_EQ(got, kOfficePeerMac);
    EXPECT_EQ(MacText(office, absent), "") << "an entry still being resolved, or failed";
    EXPECT_EQ(MacText(office, "10.11.0.4"), "") << "a host never asked for";
    EXPECT_EQ(MacText(bench, peer), "") << "the neighbour is on the office link only";
    EXPECT_EQ(MacText(0, peer), "");
}

// The gateway behind the bench link asks for this host's address before it answers, so the
// table knows its link-layer address by the time its reply arrives: the list line and the
// report name it; the office neighbour, which sent nothing, is not in the report at all.
TEST_F(NeighbourTable, AListNamesTheAddressOfTheGatewayThatAnswered) {
    Links links;
    const harness::Network& bench = links.host.bench;
    harness::Sim sim(
        {"--address", bench.peer, "--delay-ms", "100", "--http-port", "0", "--tcp-port", "0"}, {},
        bench.Enter());
    ASSERT_TRUE(sim.Ready());
    harness::RunOptions opts;
    opts.timeoutMs = 8000;
    const auto json = harness::Run(
        {harness::UtilityPath(), "--list", "--timeout", "1.5", "--interface", "qb", "--json"},
        opts);
    ASSERT_FALSE(json.timedOut);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
    const auto j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["gateways"].size(), 1u) << json.out;
    EXPECT_EQ(j["gateways"][0]["address"], bench.peer);
    EXPECT_EQ(j["gateways"][0]["mac"], kBenchPeerMac);
    ASSERT_EQ(j["gateways"][0]["senders"].size(), 1u);
    EXPECT_EQ(j["gateways"][0]["senders"][0]["mac"], kBenchPeerMac);

    const auto text = harness::Run(
        {harness::UtilityPath(), "--list", "--timeout", "1.5", "--interface", "qb"}, opts);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::string head = bench.peer + "        from " + bench.peer + "        on ";
    const std::size_t at = text.out.find(head);
    ASSERT_NE(at, std::string::npos) << text.out;
    const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with(" ms  mac " + std::string(kBenchPeerMac))) << line;
}

}  // namespace
