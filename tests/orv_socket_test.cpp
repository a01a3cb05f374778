// The link against a real TCP peer on loopback, in this process.
#include "link/orv_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/loopback_listener.h"

namespace {

using tcplink::FrameCodec;
using tcplink::OrvSocket;
using testing_support::Captured;
using Bytes = std::vector<std::uint8_t>;

// Upper bound for anything the peer or the link waits for; a passing test never reaches it.
constexpr int kWaitMs = 5000;

bool IsSocketErrorLine(const std::string& out, const std::string& prefix) {
    if (out.rfind(prefix, 0) != 0 || out.size() < prefix.size() + 2 || out.back() != '\n')
        return false;
    const std::string code = out.substr(prefix.size(), out.size() - prefix.size() - 1);
    return code.find_first_not_of("0123456789") == std::string::npos && code != "0";
}

// The gateway's end of a link: listens on an ephemeral loopback port, accepts one connection.
class LoopbackPeer {
  public:
    LoopbackPeer() { listener = testing_support::OpenLoopbackListener(port); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t Port() const { return port; }

    bool Accept() {
        if (!platform::WaitReadable(listener.Get(), kWaitMs)) return false;
        conn.Reset(platform::Accept(listener.Get(), nullptr));
        return conn.Valid();
    }

    void Write(const Bytes& bytes) {
        ASSERT_EQ(platform::Send(conn.Get(), bytes.data(), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
    }

    // The next `n` bytes of the stream, or fewer if they do not come in time.
    Bytes Read(std::size_t n) {
        Bytes got;
        std::uint8_t buf[512];
        while (got.size() < n && platform::WaitReadable(conn.Get(), kWaitMs)) {
            const int want = static_cast<int>(std::min(n - got.size(), sizeof buf));
            const int r = platform::Receive(conn.Get(), buf, want);
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

    // True when the link has ended the connection from its side.
    bool SeesEndOfStream() {
        std::uint8_t b = 0;
        return platform::WaitReadable(conn.Get(), kWaitMs) &&
               platform::Receive(conn.Get(), &b, 1) <= 0;
    }

    void CloseConnection() { conn.Reset(); }

    // Half-closes: the link reads the end of the stream, and this end still reads.
    void StopSending() { platform::ShutdownSending(conn.Get()); }

  private:
    platform::UniqueSocket listener;
    platform::UniqueSocket conn;
    std::uint16_t port = 0;
};

// Records what the receive thread delivers, so the test thread can wait for it.
class RecordingConsumer : public tcplink::OrvDataConsumer {
  public:
    void OnReceive(int channel, const std::uint8_t* msg, int len) override {
        std::lock_guard<std::mutex> hold(lock);
        channels.push_back(channel);
        messages.emplace_back(msg, msg + len);
        changed.notify_all();
    }
    void OnError(int channel, int code) override {
        std::lock_guard<std::mutex> hold(lock);
        errors.emplace_back(channel, code);
        changed.notify_all();
    }

    bool WaitForMessages(std::size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(kWaitMs),
                                [&] { return messages.size() >= n; });
    }
    bool WaitForErrors(std::size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(kWaitMs),
                                [&] { return errors.size() >= n; });
    }
    std::vector<Bytes> Messages() {
        std::lock_guard<std::mutex> hold(lock);
        return messages;
    }
    std::vector<int> Channels() {
        std::lock_guard<std::mutex> hold(lock);
        return channels;
    }
    std::vector<std::pair<int, int>> Errors() {
        std::lock_guard<std::mutex> hold(lock);
        return errors;
    }

  private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Bytes> messages;
    std::vector<int> channels;
    std::vector<std::pair<int, int>> errors;
};

Bytes Frame(const Bytes& payload) {
    FrameCodec codec;
    int size = 0;
    const std::uint8_t* f = codec.Encode(payload.data(), static_cast<int>(payload.size()), size);
    return Bytes(f, f + size);
}

// A link with a consumer, connected to a peer that has accepted it.
class ConnectedLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(peer.Port(), 0);
        ASSERT_EQ(link->Connect("127.0.0.1", peer.Port()), 0);
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(link->IsConnected());
    }

    LoopbackPeer peer;
    RecordingConsumer consumer;
    std::unique_ptr<OrvSocket> link = std::make_unique<OrvSocket>(&consumer);
};

TEST(OrvSocket, SendsNothingUntilConnected) {
    OrvSocket link;
    const Bytes msg{0x10, 0, 0, 1, 2, 3, 4};
    int ret = 1;
    EXPECT_EQ(Captured([&] { ret = link.Send(msg.data(), 7, 0); }), "");
    EXPECT_EQ(ret, 0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_FALSE(link.IsReceiving());
}

TEST(OrvSocket, ConnectWhereNobodyListensFails) {
    platform::StartSocketLibrary();
    // A port bound but not listening: held for the test, so nobody else can take it.
    platform::UniqueSocket idle(platform::OpenTcpSocket());
    ASSERT_TRUE(platform::Bind(idle.Get(), platform::kLoopbackAddress, 0));
    const std::uint16_t port = platform::LocalPort(idle.Get());

    OrvSocket link;
    int ret = 0;
    const std::string out = Captured([&] { ret = link.Connect("127.0.0.1", port); });
    idle.Reset();
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(IsSocketErrorLine(out, "Can't connect to remote tcp socket. Error code = ")) << out;
    EXPECT_FALSE(link.IsConnected());
    EXPECT_FALSE(link.IsReceiving());

    const Bytes msg{0x10, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(Captured([&] { ret = link.Send(msg.data(), 7, 0); }), "");
    EXPECT_EQ(ret, 0);
}

// A bounded connect: made at once where the peer listens, given up after the bound where the
// peer never completes the handshake (a full accept queue drops the SYN, on Linux).
TEST(OrvSocket, ABoundedConnectGivesUpAfterItsBound) {
    platform::StartSocketLibrary();
    platform::UniqueSocket server(platform::OpenTcpSocket());
    ASSERT_TRUE(platform::Bind(server.Get(), platform::kLoopbackAddress, 0));
    ASSERT_TRUE(platform::Listen(server.Get(), 0));
    const std::uint16_t port = platform::LocalPort(server.Get());
    {
        OrvSocket link;
        link.SetConnectTimeout(2000);
        EXPECT_EQ(link.Connect("127.0.0.1", port), 0);
        EXPECT_TRUE(link.IsConnected());
    }
#ifdef _WIN32
    GTEST_SKIP() << "Winsock refuses, rather than drops, a connect to a full accept queue";
#else
    // Fill the queue with connections nobody accepts.
    std::vector<platform::UniqueSocket> waiting;
    for (int k = 0; k < 4; ++k) {
        waiting.emplace_back(platform::OpenTcpSocket());
        platform::ConnectWithin(waiting.back().Get(), platform::kLoopbackAddress, port, 100);
    }
    OrvSocket link;
    link.SetConnectTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    int ret = 0;
    const std::string out = Captured([&] { ret = link.Connect("127.0.0.1", port); });
    const auto took = std::chrono::steady_clock::now() - start;
    waiting.clear();
    server.Reset();
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(IsSocketErrorLine(out, "Can't connect to remote tcp socket. Error code = ")) << out;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(3));
#endif
}

TEST_F(ConnectedLink, SendPutsOneFrameOnTheWire) {
    // A MotorMessage whose value bytes all need stuffing.
    const Bytes msg{0x10, 0x00, 0x00, 0x01, 0x03, 0x1A, 0x7F};
    EXPECT_EQ(link->Send(msg.data(), 7, 0), 1);
    EXPECT_EQ(peer.Read(12),
              (Bytes{0x01, 0x10, 0x00, 0x00, 0x1A, 0x41, 0x1A, 0x43, 0x1A, 0x5A, 0x7F, 0x03}));

    Bytes longest(128);
    for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(link->Send(longest.data(), 128, 0), 1);
    const Bytes frame = Frame(longest);
    EXPECT_EQ(peer.Read(frame.size()), frame);
}

TEST_F(ConnectedLink, SendRefusesMoreThan128Bytes) {
    const Bytes tooLong(129, 0x55);
    int ret = 0;
    EXPECT_EQ(Captured([&] { ret = link->Send(tooLong.data(), 129, 0); }),
              "OrvSocket::Send: Can't transpare message\n");
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(link->IsConnected());
    // Nothing of the refused message went out: the next frame is the first thing on the wire.
    const Bytes next{0x42};
    EXPECT_EQ(link->Send(next.data(), 1, 0), 1);
    EXPECT_EQ(peer.Read(3), (Bytes{0x01, 0x42, 0x03}));
}

TEST_F(ConnectedLink, ReceivedMessagesReachTheConsumerButEmptyAnd09DoNot) {
    const Bytes motor{0x05, 0x01, 0x02, 0x2A, 0x00, 0x00, 0x00};
    const Bytes motorFrame = Frame(motor);
    // An empty frame, a 0x09 message, then the motor message split over two writes.
    Bytes first = {0x01, 0x03};
    const Bytes skipped = Frame({0x09, 0x01, 0x02});
    first.insert(first.end(), skipped.begin(), skipped.end());
    first.insert(first.end(), motorFrame.begin(), motorFrame.begin() + 4);
    peer.Write(first);
    peer.Write(Bytes(motorFrame.begin() + 4, motorFrame.end()));

    ASSERT_TRUE(consumer.WaitForMessages(1));
    EXPECT_EQ(consumer.Messages(), (std::vector<Bytes>{motor}));
    EXPECT_EQ(consumer.Channels(), (std::vector<int>{0}));
    EXPECT_TRUE(consumer.Errors().empty());
}

TEST_F(ConnectedLink, OneChunkDeliversAtMost100Messages) {
    Bytes chunk;
    for (int i = 0; i < 101; ++i) {
        const Bytes f = Frame({0x05, static_cast<std::uint8_t>(i)});
        chunk.insert(chunk.end(), f.begin(), f.end());
    }
    peer.Write(chunk);
    ASSERT_TRUE(consumer.WaitForMessages(100));
    // Only once the chunk is taken: a later chunk is read on its own and delivered.
    peer.Write(Frame({0x06}));
    ASSERT_TRUE(consumer.WaitForMessages(101));

    const std::vector<Bytes> got = consumer.Messages();
    ASSERT_EQ(got.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], (Bytes{0x05, static_cast<std::uint8_t>(i)}));
    EXPECT_EQ(got[100], (Bytes{0x06})) << "the 101st frame of the chunk is dropped";
}

// A peer that stops sending right after accepting (it half-closes or closes its end) ends the
// receive thread, which tells the consumer once, but a send never vanishes silently: the frame
// goes out, or a printed line says why not. Clearing `connected` on the end of the stream made
// a send that came after it return 0 and print nothing. Every other round sends only once the
// receive thread has ended; the rest race it.
TEST(OrvSocket, APeerThatStopsSendingNeverMakesASendVanish) {
    const Bytes msg{0x10, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    const Bytes frame = Frame(msg);
    for (int round = 0; round < 200; ++round) {
        const bool halfClose = round % 4 < 2;
        const bool afterTheEnd = round % 2 == 0;
        SCOPED_TRACE(std::string(halfClose ? "half-close" : "close") +
                     (afterTheEnd ? ", send after the end of the stream" : ", send at once") +
                     ", round " + std::to_string(round));
        LoopbackPeer peer;
        RecordingConsumer consumer;
        OrvSocket link(&consumer);
        ASSERT_EQ(link.Connect("127.0.0.1", peer.Port()), 0);
        ASSERT_TRUE(peer.Accept());
        halfClose ? peer.StopSending() : peer.CloseConnection();
        if (afterTheEnd) {
            ASSERT_TRUE(consumer.WaitForErrors(1));
            for (int waited = 0; link.IsReceiving() && waited < kWaitMs; ++waited)
                platform::SleepMs(1);
            ASSERT_FALSE(link.IsReceiving()) << "the thread goes on after the end of the stream";
        }
        EXPECT_TRUE(link.IsConnected());
        int ret = 0;
        const std::string out = Captured([&] { ret = link.Send(msg.data(), 7, 0); });
        if (halfClose) {
            EXPECT_EQ(ret, 1);
            EXPECT_EQ(out, "");
            EXPECT_EQ(peer.Read(frame.size()), frame);
        } else {
            // The send may land before the peer's reset arrives; then it counts as sent.
            EXPECT_TRUE(ret == 1 ? out.empty()
                                 : IsSocketErrorLine(out,
                                                     "Can't send to remote tcp socket. "
                                                     "Error code = "))
                << ret << " " << out;
        }
        ASSERT_TRUE(consumer.WaitForErrors(1));
        EXPECT_EQ(consumer.Errors(), (std::vector<std::pair<int, int>>{{0, 0}}));
    }
}

TEST_F(ConnectedLink, DestroyingTheLinkEndsItsConnectionQuietly) {
    ASSERT_TRUE(link->IsReceiving());
    link.reset();  // must wake the thread blocked in its receive and join it
    EXPECT_TRUE(peer.SeesEndOfStream());
    EXPECT_TRUE(consumer.Errors().empty()) << "ending the link is no lost connection";
}

TEST_F(ConnectedLink, CloseEndsTheConnectionButKeepsTheFlag) {
    EXPECT_EQ(link->Close(), 0);
    EXPECT_FALSE(link->IsReceiving());
    EXPECT_TRUE(peer.SeesEndOfStream());
    EXPECT_TRUE(link->IsConnected());
    EXPECT_TRUE(consumer.Errors().empty());

    // Sending on the closed link is a failed socket send.
    const Bytes msg{0x10};
    int ret = 0;
    const std::string out = Captured([&] { ret = link->Send(msg.data(), 1, 0); });
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(IsSocketErrorLine(out, "Can't send to remote tcp socket. Error code = ")) << out;
}

TEST_F(ConnectedLink, ConnectAgainReplacesTheConnection) {
    LoopbackPeer second;
    ASSERT_EQ(link->Connect("127.0.0.1", second.Port()), 0);
    ASSERT_TRUE(second.Accept());
    EXPECT_TRUE(peer.SeesEndOfStream());
    EXPECT_TRUE(consumer.Errors().empty());

    second.Write(Frame({0x05, 0x07}));
    ASSERT_TRUE(consumer.WaitForMessages(1));
    EXPECT_EQ(consumer.Messages(), (std::vector<Bytes>{{0x05, 0x07}}));
}

TEST(OrvSocket, MarkConnectedAndConnectionLostSetAndClearTheFlag) {
    RecordingConsumer consumer;
    OrvSocket link(&consumer);
    link.MarkConnected(0);
    EXPECT_TRUE(link.IsConnected());
    link.ConnectionLost(0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(consumer.Errors(), (std::vector<std::pair<int, int>>{{0, 0}}));

    OrvSocket alone;
    alone.MarkConnected(0);
    alone.ConnectionLost(0);
    EXPECT_FALSE(alone.IsConnected());
}

TEST(OrvSocket, ReleaseNeverGoesBelowZero) {
    OrvSocket link;
    EXPECT_TRUE(link.Release());
    EXPECT_EQ(link.UseCount(), 0);
    link.Acquire();
    link.Acquire();
    EXPECT_FALSE(link.Release());
    EXPECT_TRUE(link.Release());
    EXPECT_TRUE(link.Release());
    EXPECT_EQ(link.UseCount(), 0);
}

}  // namespace
