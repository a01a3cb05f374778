// The finder's choice of gateway and interfaces, and its record of the gateways seen, on
// loopback.
#include "gateway/choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "gateway/udps.h"

namespace {

using platform::kLoopbackAddress;

TEST(Choice, AnInterfaceIsNamedByItsNameIdOrAddress) {
    platform::Interface f;
    std::strcpy(f.name, "Ethernet 2");
    std::strcpy(f.id, "{4D36E972}");
    f.address = {{10, 0, 0, 5}};
    for (const char* word : {"Ethernet 2", "{4D36E972}", "10.0.0.5"})
        EXPECT_TRUE(gateway::NamesInterface(f, word)) << word;
    for (const char* word : {"Ethernet", "ethernet 2", "10.0.0.6", "10.0.0.05x", ""})
        EXPECT_FALSE(gateway::NamesInterface(f, word)) << word;
    platform::Interface noId;
    std::strcpy(noId.name, "eth0");
    EXPECT_FALSE(gateway::NamesInterface(noId, ""));
}

TEST(Choice, SightingsAreBounded) {
    gateway::Sightings seen;
    char address[gateway::kAddressTextSize];
    for (int k = 0; k < 300; ++k) {
        std::snprintf(address, sizeof address, "10.0.%d.%d", k / 200, k % 200 + 1);
        seen.Note(address, kLoopbackAddress, 0);
    }
    std::snprintf(address, sizeof address, "10.0.0.1");
    seen.Note(address, kLoopbackAddress, 0);
    const auto list = seen.Snapshot();
    ASSERT_EQ(list.size(), gateway::Sightings::kMaxAddresses);
    EXPECT_STREQ(list[0].address, "10.0.0.1");
    EXPECT_EQ(list[0].replies, 2);
}

// Replies naming three addresses; with a target, only its replies count, and all are recorded.
TEST(Choice, OnlyTheTargetCountsAndEveryAddressIsRecorded) {
    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    gateway::FinderEndpoints e;
    e.listenAddress = kLoopbackAddress;
    e.listenPort = 0;
    e.broadcastAddress = kLoopbackAddress;
    gateway::FinderChoice c;
    c.hasTarget = true;
    c.target = {{127, 0, 0, 3}};
    gateway::UDPs finder(e, c);
    ASSERT_TRUE(finder.IsListening());

    platform::UniqueSocket s(platform::OpenUdpSocket());
    ASSERT_TRUE(platform::Bind(s.Get(), kLoopbackAddress, 0));
    for (std::uint8_t last : {2, 2, 4, 3, 2}) {
        std::uint8_t reply[gateway::GatewayReply::kMinSize];
        const std::uint8_t address[4] = {127, 0, 0, last};
        gateway::ComposeReply(reply, address);
        ASSERT_EQ(
            platform::SendTo(s.Get(), reply, sizeof reply, kLoopbackAddress, finder.ListenPort()),
            static_cast<int>(sizeof reply));
    }
    s.Reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until &&
           (finder.GetReplyCount() < 1 || finder.Seen().Snapshot().size() < 3 ||
            finder.Seen().Snapshot()[0].replies < 3))
        platform::SleepMs(1);
    EXPECT_EQ(finder.GetReplyCount(), 1);
    char text[gateway::kAddressTextSize];
    finder.GetGatewayIp(text);
    EXPECT_STREQ(text, "127.0.0.3");
    const auto seen = finder.Seen().Snapshot();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_STREQ(seen[0].address, "127.0.0.2");
    EXPECT_EQ(seen[0].replies, 3);
    EXPECT_STREQ(seen[1].address, "127.0.0.4");
    EXPECT_STREQ(seen[2].address, "127.0.0.3");
    EXPECT_EQ(seen[2].replies, 1);
    EXPECT_EQ(seen[0].from, kLoopbackAddress);
    EXPECT_LE(seen[0].firstMs, seen[2].firstMs);
#ifndef _WIN32
    char name[64];
    platform::InterfaceName(seen[0].arrivedOn, name);
    EXPECT_STREQ(name, "lo");
#endif
}

}  // namespace
