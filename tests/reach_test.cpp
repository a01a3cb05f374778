// Whether the gateway lies in a network of the host, the address suggested for the host there,
// and the line that gives the URL to open by hand.
#include "app/reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::HostNetwork;
using platform::Ipv4;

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
        EXPECT_EQ(app::OnHostNetwork(c.gateway, host), c.on)
            << int{c.gateway.octet[2]} << "." << int{c.gateway.octet[3]};
    }
    EXPECT_FALSE(app::OnHostNetwork({{192, 168, 1, 100}}, {})) << "a host with no address";
}

TEST(Reach, TheSuggestedHostAddressIsNeverTheGatewaysOwn) {
    EXPECT_EQ(app::SuggestedHostAddress({{192, 168, 1, 100}}), (Ipv4{{192, 168, 1, 250}}));
    EXPECT_EQ(app::SuggestedHostAddress({{192, 168, 1, 250}}), (Ipv4{{192, 168, 1, 251}}));
}

TEST(Reach, ThePageLineGivesTheUrlAndWhy) {
    platform::OpenResult failed;
    std::snprintf(failed.why, sizeof failed.why, "no xdg-open on PATH");
    EXPECT_EQ(app::PageNotOpenedLine("http://10.0.0.2", failed, false),
              "vendrel: no browser could be started (no xdg-open on PATH); open http://10.0.0.2 "
              "in one\n");
    EXPECT_EQ(app::PageNotOpenedLine("http://10.0.0.2", failed, true).rfind("\nvendrel: ", 0), 0u)
        << "it ends the open text first";
}

}  // namespace
