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

// Text of the k-th made-up address, 10.x.y.z.
void Made(int k, char (&address)[gateway::kAddressTextSize]) {
    std::snprintf(address, sizeof address, "10.%d.%d.%d", k >> 16 & 255, k >> 8 & 255, k & 255);
}

// Past the bound, further addresses are counted, not kept; the target's and the one the run
// reads are kept whatever the bound.
TEST(Choice, SightingsKeepTheTargetAndTheLatestPastTheBound) {
    constexpr int kMax = static_cast<int>(gateway::Sightings::kMaxAddresses);
    gateway::Sightings seen;
    char address[gateway::kAddressTextSize];
    const char target[gateway::kAddressTextSize] = "10.9.9.9";
    seen.Keep(target);
    for (int k = 0; k < kMax + 10; ++k) {
        Made(k, address);
        seen.Note(address, kLoopbackAddress, 0, false);
        seen.Note(address, kLoopbackAddress, 0, false);  // an address twice is counted once
    }
    EXPECT_EQ(seen.Count(), gateway::Sightings::kMaxAddresses);
    EXPECT_EQ(seen.NotKept(), 10u);
    seen.Note(target, kLoopbackAddress, 0, true);
    // The latest reply that counts names an address past the bound, then another.
    for (int k : {kMax + 20, kMax + 21}) {
        Made(k, address);
        seen.Note(address, kLoopbackAddress, 0, true);
    }
    EXPECT_EQ(seen.NotKept(), 12u);
    char latest[gateway::kAddressTextSize];
    seen.TakeLatest(latest);
    EXPECT_STREQ(latest, address);
    const auto list = seen.Snapshot();
    ASSERT_EQ(list.size(), gateway::Sightings::kMaxAddresses + 2);
    EXPECT_STREQ(list[kMax].address, "10.9.9.9");
    EXPECT_STREQ(list[kMax + 1].address, address);
    EXPECT_EQ(list[kMax + 1].replies, 1);
    EXPECT_EQ(seen.NotKept(), 11u) << "the one taken is kept, not counted";
    // A reply naming it again adds to its record.
    seen.Note(address, kLoopbackAddress, 0, true);
    EXPECT_EQ(seen.Snapshot()[kMax + 1].replies, 2);
    EXPECT_EQ(seen.NotKept(), 11u);
}

// The command leaves by the interface of the reply the run acts on: a reply that does not
// count does not move it.
TEST(Choice, TheLatestComesWithTheInterfaceItArrivedOn) {
    gateway::Sightings seen;
    const char a[gateway::kAddressTextSize] = "192.168.2.25";
    const char b[gateway::kAddressTextSize] = "192.168.2.26";
    seen.Note(a, kLoopbackAddress, 3, true);
    seen.Note(b, kLoopbackAddress, 7, false);
    char latest[gateway::kAddressTextSize];
    unsigned arrivedOn = 0;
    seen.TakeLatest(latest, &arrivedOn);
    EXPECT_STREQ(latest, a);
    EXPECT_EQ(arrivedOn, 3u);
    seen.Note(b, kLoopbackAddress, 7, true);
    seen.TakeLatest(latest, &arrivedOn);
    EXPECT_STREQ(latest, b);
    EXPECT_EQ(arrivedOn, 7u);
}

// Two hosts that name one address are two senders of one record, each heard once; one host
// heard on a second interface is a third: one address on two links is two devices.
TEST(Choice, EveryHostThatNamesAnAddressIsASender) {
    gateway::Sightings seen;
    const char a[gateway::kAddressTextSize] = "192.168.2.25";
    const char b[gateway::kAddressTextSize] = "192.168.2.26";
    const platform::Ipv4 h1{{10, 0, 0, 1}}, h2{{10, 0, 0, 2}};
    seen.Note(a, h1, 3, true);
    seen.Note(b, h1, 3, true);
    seen.Note(a, h1, 3, true);
    seen.Note(a, h2, 3, true);
    seen.Note(a, h2, 4, false);  // the same host on another interface
    const auto list = seen.Snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].replies, 4);
    EXPECT_EQ(list[0].hosts, 3u);
    ASSERT_EQ(list[0].senders.size(), 3u);
    EXPECT_EQ(list[0].senders[0].replies, 2);
    EXPECT_EQ(list[0].senders[1].from, h2);
    EXPECT_FALSE(list[0].senders[2].counts);
    std::size_t cursor = 0;
    auto heard = seen.Since(cursor);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_STREQ(heard[1].address, "192.168.2.26");
    EXPECT_EQ(heard[2].number, 2u);
    EXPECT_EQ(heard[2].sender.from, h2);
    EXPECT_EQ(heard[2].firstFrom, h1);
    EXPECT_EQ(heard[3].sender.arrivedOn, 4u);
    EXPECT_EQ(heard[3].firstArrivedOn, 3u);
    EXPECT_TRUE(seen.Since(cursor).empty());
    seen.Note(b, h2, 3, true);
    heard = seen.Since(cursor);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].number, 2u);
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
    ASSERT_EQ(seen[0].senders.size(), 1u);
    EXPECT_EQ(seen[0].senders[0].from, kLoopbackAddress);
    EXPECT_LE(seen[0].firstMs, seen[2].firstMs);
#ifndef _WIN32
    char name[64];
    platform::InterfaceName(seen[0].senders[0].arrivedOn, name);
    EXPECT_STREQ(name, "lo");
#endif
}

}  // namespace
