// The finder on loopback: its own port and a receiver of ours, never the gateway's real ports.
#include "gateway/udps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace {

using platform::kLoopbackAddress;

// A UDP socket bound to an ephemeral loopback port.
struct Endpoint {
    platform::UniqueSocket s;
    Endpoint() {
        // A fixture's members come before its SetUp, and Winsock opens no socket before its
        // start-up.
        EXPECT_EQ(platform::StartSocketLibrary(), 0);
        s.Reset(platform::OpenUdpSocket());
        EXPECT_TRUE(platform::Bind(s.Get(), kLoopbackAddress, 0));
    }
    std::uint16_t Port() const { return platform::LocalPort(s.Get()); }
    // Gives an empty vector when nothing arrives within two seconds or the receive fails. The
    // buffer is far larger than the 104 bytes expected, so a request that is too long shows its
    // real size.
    std::vector<std::uint8_t> Receive() {
        std::vector<std::uint8_t> buf(2048);
        if (!platform::WaitReadable(s.Get(), 2000)) return {};
        int n = platform::ReceiveDatagram(s.Get(), buf.data(), static_cast<int>(buf.size()));
        buf.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return buf;
    }
    void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& d) {
        ASSERT_EQ(
            platform::SendTo(s.Get(), d.data(), static_cast<int>(d.size()), kLoopbackAddress, port),
            static_cast<int>(d.size()));
    }
};

// Builds a zero-filled reply of len bytes, which must be at least 1. From 24 bytes on it carries
// an address at offset 20, last octet first: last = 2 gives 2, 0, 0, 127, read as 127.0.0.2.
std::vector<std::uint8_t> Reply(std::size_t len, std::uint8_t first, std::uint8_t last) {
    std::vector<std::uint8_t> d(len, 0);
    d[0] = first;
    if (len >= 24) {
        d[20] = last;
        d[21] = 0;
        d[22] = 0;
        d[23] = 127;
    }
    return d;
}

// Waits, boundedly, for the finder's count to reach `n`.
bool WaitForCount(const gateway::UDPs& f, int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (f.GetReplyCount() < n && std::chrono::steady_clock::now() < until) platform::SleepMs(1);
    // The count is read once more, so a reply that arrived just at the deadline is not missed.
    return f.GetReplyCount() >= n;
}

class Finder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(platform::StartSocketLibrary(), 0); }
    // Points both directions at loopback. A listen port of 0 lets the system pick a free one,
    // which the tests then ask the finder for.
    gateway::FinderEndpoints Loopback(std::uint16_t requestPort, std::uint16_t listenPort = 0) {
        gateway::FinderEndpoints e;
        e.listenAddress = kLoopbackAddress;
        e.listenPort = listenPort;
        e.broadcastAddress = kLoopbackAddress;
        e.requestPort = requestPort;
        return e;
    }
    Endpoint gatewaySide;
};

TEST_F(Finder, SendsExactly104Bytes) {
    gateway::UDPs finder(Loopback(gatewaySide.Port()));
    ASSERT_TRUE(finder.IsListening());
    // The buffer is longer than a request and each byte holds its own index, so both a wrong
    // length and a shifted start would show.
    std::uint8_t msg[128];
    for (int k = 0; k < 128; ++k) msg[k] = static_cast<std::uint8_t>(k);
    EXPECT_EQ(finder.SendBroadcastRequest(msg), 0);
    auto got = gatewaySide.Receive();
    ASSERT_EQ(got.size(), 104u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[103], 103);
    EXPECT_EQ(finder.SendRequest("127.0.0.1", msg), 0);
    EXPECT_EQ(gatewaySide.Receive().size(), 104u);
    // Requests sent by the finder itself must not be counted as replies.
    EXPECT_EQ(finder.GetReplyCount(), 0);
}

TEST_F(Finder, CountsBootloadRepliesAndKeepsTheLatestAddress) {
    gateway::UDPs finder(Loopback(gatewaySide.Port()));
    ASSERT_TRUE(finder.IsListening());
    const std::uint16_t port = finder.ListenPort();
    // Ignored: not a boot-load answer, too short to carry an address, empty.
    gatewaySide.SendTo(port, Reply(24, 0xAB, 9));
    gatewaySide.SendTo(port, Reply(23, 0xAA, 9));
    gatewaySide.SendTo(port, std::vector<std::uint8_t>(1, 0xAA));
    gatewaySide.SendTo(port, Reply(24, 0xAA, 2));
    ASSERT_TRUE(WaitForCount(finder, 1));
    char text[gateway::kAddressTextSize];
    finder.GetGatewayIp(text);
    EXPECT_STREQ(text, "127.0.0.2");
    // A datagram longer than any reply is passed over and does not end the listener; one of
    // exactly 256 bytes still counts.
    gatewaySide.SendTo(port, Reply(257, 0xAA, 3));
    gatewaySide.SendTo(port, Reply(9000, 0xAA, 3));
    gatewaySide.SendTo(port, Reply(256, 0xAA, 4));
    ASSERT_TRUE(WaitForCount(finder, 2));
    finder.GetGatewayIp(text);
    EXPECT_STREQ(text, "127.0.0.4");
    gatewaySide.SendTo(port, Reply(24, 0xAA, 5));
    ASSERT_TRUE(WaitForCount(finder, 3));
    finder.GetGatewayIp(text);
    EXPECT_STREQ(text, "127.0.0.5");
    // WaitForCount is content with more than it asked for, so a short pause lets a surplus reply
    // come in before the exact count is checked.
    platform::SleepMs(20);
    EXPECT_EQ(finder.GetReplyCount(), 3);
}

TEST_F(Finder, APortHeldByAnotherSocketLeavesItDeafButSending) {
    // Keeps its port bound for the whole test, so that the finder's own bind to it fails.
    Endpoint holder;
    std::string out;
    {
        std::unique_ptr<gateway::UDPs> finder;
        // The bind error is printed during construction, so only that runs under the capture. The
        // pointer is declared outside so the finder outlives the lambda, and the enclosing block
        // then destroys it, which must also work without a listener.
        out = testing_support::Captured([&] {
            finder = std::make_unique<gateway::UDPs>(Loopback(gatewaySide.Port(), holder.Port()));
        });
        EXPECT_FALSE(finder->IsListening());
        std::uint8_t msg[104] = {0xAA};
        EXPECT_EQ(finder->SendBroadcastRequest(msg), 0);
        EXPECT_EQ(gatewaySide.Receive().size(), 104u);
        EXPECT_EQ(finder->GetReplyCount(), 0);
    }
    // The error number depends on the system, so only the text before it is fixed; the number
    // itself must not be 0.
    const std::string expected = "Can't bind udp socket. Error code = ";
    ASSERT_EQ(out.rfind(expected, 0), 0u) << out;
    EXPECT_NE(out.substr(expected.size()), "0");
    EXPECT_EQ(out.find('\n'), std::string::npos);  // the line has no end of its own
}

TEST_F(Finder, DestructionEndsTheListenerPromptly) {
    const auto start = std::chrono::steady_clock::now();
    // Twenty finders in a row have five seconds together, 250 ms each on average, so a destructor
    // that waits out a long receive timeout fails. Each must be listening first, or there would be
    // no listener to end.
    for (int k = 0; k < 20; ++k) {
        gateway::UDPs finder(Loopback(gatewaySide.Port()));
        ASSERT_TRUE(finder.IsListening());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
