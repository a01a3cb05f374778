// The platform's socket ownership, sends out of a chosen interface, and the host's networks, on
// loopback.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using platform::UniqueSocket;

static_assert(!std::is_copy_constructible_v<UniqueSocket> &&
                  !std::is_copy_assignable_v<UniqueSocket>,
              "two owners could close one handle");
// The type has no copy for a growing vector to fall back on, so only a move that cannot throw
// keeps the sockets already held intact.
static_assert(std::is_nothrow_move_constructible_v<UniqueSocket> &&
              std::is_nothrow_move_assignable_v<UniqueSocket>);

// A socket bound to a loopback port, and whether its handle still names an open socket.
platform::Socket BoundSocket() {
    // The caller owns the returned handle. A failed Bind is recorded but does not stop the
    // function, so a handle comes back even then.
    const platform::Socket s = platform::OpenUdpSocket();
    // Port 0 lets the system pick a free port, so tests cannot collide on one.
    EXPECT_TRUE(platform::Bind(s, platform::kLoopbackAddress, 0));
    return s;
}
// Judges by the port number alone, so it suits only sockets that have been bound.
bool IsOpen(platform::Socket s) { return platform::LocalPort(s) != 0; }

TEST(UniqueSocket, ClosesOnceWhateverHoldsItLast) {
    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    const platform::Socket a = BoundSocket();
    {
        UniqueSocket first(a);
        UniqueSocket second(std::move(first));  // the handle moves; nothing closes
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), a);
        EXPECT_TRUE(IsOpen(a));
        UniqueSocket third;
        third = std::move(second);
        EXPECT_TRUE(IsOpen(a));
    }
    EXPECT_FALSE(IsOpen(a)) << "the last owner closes it";

    // Both sockets are opened before either closes. Were c opened after b had closed, it could be
    // given b's number, and IsOpen(b) would then report on c.
    const platform::Socket b = BoundSocket();
    const platform::Socket c = BoundSocket();
    UniqueSocket held(b);
    held.Reset(c);  // the old handle closes, the new one is held
    EXPECT_FALSE(IsOpen(b));
    EXPECT_TRUE(IsOpen(c));
    const platform::Socket given = held.Release();  // given up, not closed
    EXPECT_FALSE(held.Valid());
    EXPECT_TRUE(IsOpen(given));
    // After Release no owner is left, so the test has to close the handle itself.
    platform::CloseSocket(given);
}

// The interface that the reply came in on is learnt the same way: from a datagram's arrival.
TEST(SendToOn, ADatagramLeavesByTheInterfaceNumberItIsGiven) {
    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    UniqueSocket receiver(BoundSocket());
    ASSERT_TRUE(platform::EnableDestinationInfo(receiver.Get()));
    const std::uint16_t port = platform::LocalPort(receiver.Get());
    UniqueSocket sender(platform::OpenUdpSocket());
    const std::uint8_t probe[3] = {1, 2, 3};
    // The number of the loopback interface differs between hosts, so a plain send comes first and
    // its arrival tells the number to use below.
    ASSERT_EQ(platform::SendTo(sender.Get(), probe, 3, platform::kLoopbackAddress, port), 3);
    std::uint8_t got[8] = {};
    unsigned loopback = 0;
    ASSERT_EQ(platform::ReceiveDatagramFrom(receiver.Get(), got, sizeof got, nullptr, nullptr,
                                            nullptr, &loopback),
              3);
    // With 0 here, the last check could pass by comparing one unknown interface with another.
    ASSERT_NE(loopback, 0u) << "the arrival interface is not told here";

    const std::uint8_t command[2] = {0xA4, 0x1A};
    ASSERT_EQ(
        platform::SendToOn(sender.Get(), command, 2, platform::kLoopbackAddress, port, loopback),
        2);
    // The bounded wait makes a lost datagram fail the test instead of blocking it in the receive.
    ASSERT_TRUE(platform::WaitReadable(receiver.Get(), 2000));
    unsigned arrivedOn = 0;
    ASSERT_EQ(platform::ReceiveDatagramFrom(receiver.Get(), got, sizeof got, nullptr, nullptr,
                                            nullptr, &arrivedOn),
              2);
    // The probe was 3 bytes long and began with 1, so the length of 2 and this byte show that the
    // command arrived.
    EXPECT_EQ(got[0], 0xA4);
    EXPECT_EQ(arrivedOn, loopback);
}

// Loopback has no link layer, so the neighbour table holds no entry for a loopback sender (on
// Windows and under wine alike), and no interface number 0 exists. The entries a real link
// learns are checked in the process-level tests, on a veth pair.
TEST(NeighbourMac, UnknownWhereTheTableHoldsNoEntry) {
    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    UniqueSocket receiver(BoundSocket());
    ASSERT_TRUE(platform::EnableDestinationInfo(receiver.Get()));
    UniqueSocket sender(platform::OpenUdpSocket());
    const std::uint8_t probe[1] = {1};
    ASSERT_EQ(platform::SendTo(sender.Get(), probe, 1, platform::kLoopbackAddress,
                               platform::LocalPort(receiver.Get())),
              1);
    std::uint8_t got[4] = {};
    platform::Ipv4 from{};
    unsigned loopback = 0;
    ASSERT_EQ(platform::ReceiveDatagramFrom(receiver.Get(), got, sizeof got, &from, nullptr,
                                            nullptr, &loopback),
              1);
    std::uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(platform::NeighbourMac(loopback, from, mac));
    EXPECT_FALSE(platform::NeighbourMac(0, from, mac));
    EXPECT_FALSE(platform::NeighbourMac(loopback, {{192, 0, 2, 77}}, mac));
    EXPECT_EQ(mac[0], 9) << "an unknown address leaves the caller's bytes";
}

TEST(HostNetworks, TheLoopbackNetworkIsAmongThem) {
    std::vector<platform::HostNetwork> networks;
    ASSERT_TRUE(platform::ListHostNetworks(networks));
    bool loopback = false;
    for (const auto& n : networks) {
        loopback = loopback || (n.address == platform::kLoopbackAddress &&
                                n.mask == platform::Ipv4{{255, 0, 0, 0}});
    }
    EXPECT_TRUE(loopback);
}

TEST(HostNetworks, TheAdviceNamesTheInterfaceAddressAndMask) {
    // Only the last byte of the mask varies between the cases.
    const auto line = [](std::uint8_t last) {
        return platform::AddAddressCommand("eth1", {{192, 168, 1, 250}}, {{255, 255, 255, last}});
    };
#ifdef _WIN32
    EXPECT_EQ(line(0),
              "netsh interface ip add address \"eth1\" 192.168.1.250 255.255.255.0 (as "
              "administrator)");
#elif defined(__APPLE__)
    EXPECT_EQ(line(0), "sudo ifconfig eth1 alias 192.168.1.250 255.255.255.0");
#else
    // Three bytes of 255 make 24 one bits, and the last bytes 0, 128 and 252 add 0, 1 and 6, hence
    // /24, /25 and /30.
    EXPECT_EQ(line(0), "sudo ip addr add 192.168.1.250/24 dev eth1");
    EXPECT_EQ(line(128), "sudo ip addr add 192.168.1.250/25 dev eth1");
    EXPECT_EQ(line(252), "sudo ip addr add 192.168.1.250/30 dev eth1");
#endif
}

}  // namespace
