// Whether the gateway lies in a network of the host, the address suggested for the host there,
// and the line that gives the URL to open by hand.
#include "app/reach.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace {

using platform::HostNetwork;
using platform::Ipv4;
using testing_support::Captured;

TEST(Reach, AGatewayIsOnAHostNetworkWhenItsMaskedBitsMatchOne) {
    const std::vector<HostNetwork> host = {{{{127, 0, 0, 1}}, {{255, 0, 0, 0}}},
                                           {{{192, 168, 1, 10}}, {{255, 255, 255, 0}}},
                                           {{{10, 4, 0, 1}}, {{255, 255, 252, 0}}}};
    struct Case {
        Ipv4 gateway;
        bool on;
    };
    const Case cases[] = {
        {{{192, 168, 1, 100}}, true}, {{{192, 168, 2, 100}}, false}, {{{10, 4, 3, 255}}, true},
        {{{10, 4, 4, 1}}, false},     {{{127, 9, 9, 9}}, true},      {{{172, 16, 5, 5}}, false},
    };
    for (const Case& c : cases) {
        // The last two octets are enough to tell the cases apart in a failure message.
        EXPECT_EQ(app::OnHostNetwork(c.gateway, host), c.on)
            << int{c.gateway.octet[2]} << "." << int{c.gateway.octet[3]};
    }
    EXPECT_FALSE(app::OnHostNetwork({{192, 168, 1, 100}}, {})) << "a host with no address";
}

TEST(Reach, TheSuggestedHostAddressIsNeverTheGatewaysOwn) {
    EXPECT_EQ(app::SuggestedHostAddress({{192, 168, 1, 100}}), (Ipv4{{192, 168, 1, 250}}));
    // 250 is the usual last octet; when the gateway itself holds it, the next one up is taken.
    EXPECT_EQ(app::SuggestedHostAddress({{192, 168, 1, 250}}), (Ipv4{{192, 168, 1, 251}}));
}

TEST(Reach, ThePageLineGivesTheUrlAndWhy) {
    platform::OpenResult failed;
    std::snprintf(failed.why, sizeof failed.why, "no xdg-open on PATH");
    EXPECT_EQ(app::PageNotOpenedLine("http://10.0.0.2", failed, false),
              "vendrel: no browser could be started (no xdg-open on PATH); open http://10.0.0.2 "
              "in one\n");
    // rfind with position 0 can match only at the very start, so this checks a prefix. The true
    // flag puts a line end before the message.
    EXPECT_EQ(app::PageNotOpenedLine("http://10.0.0.2", failed, true).rfind("\nvendrel: ", 0), 0u)
        << "it ends the open text first";
}

// A command that cannot follow its reply's interface is said to go by the routing table, and
// one that follows it, to a gateway in no network of the host, where the system keeps to the
// interface's routes.
TEST(Reach, ACommandByTheRoutingTableIsSaidSo) {
    EXPECT_EQ(Captured([] { app::SayIfSentByRouting("10.0.0.2", 0); }, stderr),
              std::string("vendrel: the command to 10.0.0.2 goes by the routing table, which may "
                          "lead to another network than the gateway's: ") +
                  (platform::SendsOnInterface()
                       ? "the interface its reply arrived on is not known on this system\n"
                       : "this system cannot choose the interface a datagram leaves by\n"));
    if (!platform::SendsOnInterface()) return;
    // Out of the interface it came by: silent for a gateway in a network of the host; for one
    // in none, silent only where it is sent as on that link, past the link's routes.
    EXPECT_EQ(Captured([] { app::SayIfSentByRouting("127.0.0.5", 1); }, stderr), "");
    const std::string line = Captured([] { app::SayIfSentByRouting("203.0.113.7", 1); }, stderr);
    if (platform::SendsOnLinkOffNetwork()) {
        EXPECT_EQ(line, "");
    } else {
        EXPECT_EQ(line.rfind("vendrel: gateway 203.0.113.7 is in no network of this host, and this "
                             "system sends the command to it by the routes of the interface its "
                             "reply arrived on, to a router of that link if it has one, which "
                             "does not pass it on; if it does not arrive, add an address in the "
                             "gateway's network: ",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find("203.0.113.250"), std::string::npos) << line;
    }
}

// Loopback is a network of every host; a documentation network is none of this one's.
TEST(Reach, OnlyAGatewayOffTheHostsNetworksIsRemarkedOn) {
    EXPECT_EQ(Captured([] { app::SayIfOffHostNetworks("127.0.0.5", 0); }, stderr), "");
    const std::string line = Captured([] { app::SayIfOffHostNetworks("203.0.113.7", 0); }, stderr);
    EXPECT_EQ(line.rfind("vendrel: gateway 203.0.113.7 is in no network of this host: its page "
                         "will not open until this host has an address in the gateway's "
                         "network; to add one: ",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("203.0.113.250"), std::string::npos) << line;
    EXPECT_NE(line.find("<interface>"), std::string::npos) << "no interface is known: " << line;
}

}  // namespace
