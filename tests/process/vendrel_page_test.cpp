// The page a boot-load run opens: the note when this host has no address in the gateway's
// network, and the URL to open by hand when no browser could be started.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;
using json = nlohmann::json;

class VendrelPage : public harness::NamespaceTest {};

std::string Completion(const std::string& address) {
    return "        CAN-Ethernet gateway is switched to bootload mode\nIP = " + address;
}

// The sim answers on loopback as a gateway whose factory address is in no network of the host.
TEST_F(VendrelPage, AGatewayOffTheHostsNetworksIsNamedWithTheWayToReachIt) {
    harness::Sim sim({"--address", "192.168.1.100", "--delay-ms", "100"});
    harness::FakeOpener opener;
    harness::RunOptions opts;
    opts.env = {opener.PathEnv()};
    const auto r = harness::RunVendrel({"-reload"}, opts);
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner + kDiscovery + Completion("192.168.1.100"));
    const std::string note =
        "vendrel: gateway 192.168.1.100 is in no network of this host: its page will not open "
        "until this host has an address in the gateway's network; to add one: ";
    if (harness::UtilityIsWindowsProgram()) {
        EXPECT_EQ(r.err.rfind(note + "netsh interface ip add address ", 0), 0u) << r.err;
    } else {
        EXPECT_EQ(r.err, note + "sudo ip addr add 192.168.1.250/24 dev lo\n");
    }
    EXPECT_EQ(opener.Urls(), std::vector<std::string>{"http://192.168.1.100"})
        << "the page is still asked for: the user may add the address meanwhile";
}

TEST_F(VendrelPage, WithNoBrowserTheUrlIsGivenOnStandardError) {
    if (harness::UtilityIsWindowsProgram()) {
        GTEST_SKIP() << "the desktop's opener is Windows's shell there, not xdg-open";
    }
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"});
    const std::string url = "http://127.0.0.2";

    // No opener on PATH, on a desktop.
    harness::RunOptions none;
    none.env = {"PATH=/nonexistent", "DISPLAY=:0"};
    const auto missing = harness::RunVendrel({"-reload"}, none);
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out, kBanner + kDiscovery + Completion("127.0.0.2"));
    EXPECT_EQ(missing.err, "vendrel: no browser could be started (no xdg-open on PATH); open " +
                               url + " in one\n");
    EXPECT_GE(missing.seconds, 4.0) << "the pauses keep their length";

    // An opener that fails, with no desktop; under --json the line goes where the text does, and
    // ends that text first.
    harness::FakeOpener failing(3);
    harness::RunOptions bare;
    bare.env = {failing.PathEnv(), "DISPLAY=", "WAYLAND_DISPLAY="};
    const auto failed = harness::RunVendrel({"--json", "-reload"}, bare);
    sim.Stop();
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_EQ(failing.Urls(), std::vector<std::string>{url});
    EXPECT_EQ(failed.err, kBanner + kDiscovery + Completion("127.0.0.2") +
                              "\nvendrel: no browser could be started (xdg-open ended with exit "
                              "code 3; no desktop session (DISPLAY and WAYLAND_DISPLAY are "
                              "unset)); open " +
                              url + " in one\n");
    ASSERT_TRUE(json::accept(failed.out)) << failed.out;
    const json j = json::parse(failed.out);
    EXPECT_EQ(j["url"], url);
    EXPECT_EQ(j["page_opened"], false);
}

}  // namespace
