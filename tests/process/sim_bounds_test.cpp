// The simulated gateway's bounds as a process: links served side by side up to a limit, idle
// links and links whose bytes make no frame closed, a slow web client that holds up nobody, a log
// that stays JSON whatever bytes arrive and that stops at its size limit. Each case runs in a
// private network namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/datagrams.h"
#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::Bytes;
using harness::LogEntry;
using harness::Sim;
using harness::TcpClient;

constexpr std::uint16_t kTcpPort = 50023;
constexpr std::uint16_t kHttpPort = 80;
const std::string kValue = "VENDREL_SIM_ACCESS_VALUE=7";
const Bytes kPassword = {0x10, 0, 0, 7, 0, 0, 0};

// The log lines of this kind that carry this link number.
std::vector<LogEntry> OfLink(const Sim& sim, const std::string& kind, int conn) {
    std::vector<LogEntry> out = sim.Log(kind);
    std::erase_if(out, [&](const LogEntry& e) { return e.json.value("conn", 0) != conn; });
    return out;
}

// Where the first line of this kind and link stands in the log, or -1.
long Position(const std::vector<LogEntry>& log, const std::string& kind, int conn) {
    for (std::size_t k = 0; k < log.size(); ++k) {
        if (log[k].kind == kind && log[k].json.value("conn", 0) == conn)
            return static_cast<long>(k);
    }
    return -1;
}

class SimLinks : public harness::NamespaceTest {};

TEST_F(SimLinks, ServesSeveralAtOnceAndTheNextOneWhenASlotIsFree) {
    Sim sim({"--http-port", "0", "--max-connections", "2", "--idle-ms", "60000"}, {kValue});
    ASSERT_TRUE(sim.Ready());
    // An idle link does not hold up the password of the next one.
    TcpClient idle(kTcpPort);
    ASSERT_TRUE(idle.Connected());
    ASSERT_TRUE(harness::WaitFor([&] { return sim.Log("tcp-accept").size() == 1; }));
    auto second = std::make_unique<TcpClient>(kTcpPort);
    ASSERT_TRUE(second->Connected());
    second->SendFrame(kPassword);
    ASSERT_TRUE(harness::WaitFor([&] { return OfLink(sim, "password", 2).size() == 1; }));
    EXPECT_EQ(OfLink(sim, "password", 2)[0].outcome, "accepted");

    // Two links are open: a third waits to be accepted, and is served once one of them ends.
    TcpClient third(kTcpPort);
    ASSERT_TRUE(third.Connected()) << "the listen queue takes it";
    third.SendFrame(kPassword);
    platform::SleepMs(300);
    EXPECT_EQ(sim.Log("tcp-accept").size(), 2u) << "more links served than the limit";
    second.reset();
    ASSERT_TRUE(harness::WaitFor([&] { return OfLink(sim, "password", 3).size() == 1; }));
    const std::vector<LogEntry> log = sim.Log();
    EXPECT_LT(Position(log, "tcp-closed", 2), Position(log, "tcp-accept", 3));
    EXPECT_EQ(Position(log, "tcp-closed", 1), -1) << "the idle link is still open";
}

// A link that holds the only slot and makes no progress: silent (the idle bound), or one byte
// every 100 ms that never makes a frame (never silence, but the stall bound). Either way the sim
// closes it once its bound has passed, and the one waiting for the slot is served.
struct Holder {
    const char* name;
    const char* option;  // the bound that should end it, at 300 ms; the other one is a minute
    const char* other;
    bool trickles;
    const char* outcome;
};

class SimHolders : public harness::NamespaceTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(SimHolders, AreClosedAtTheirBoundSoThatTheOneWaitingIsServed) {
    const Holder& h = GetParam();
    constexpr double kBoundMs = 300;
    Sim sim({"--http-port", "0", "--max-connections", "1", h.option, "300", h.other, "60000"},
            {kValue});
    ASSERT_TRUE(sim.Ready());
    TcpClient holder(kTcpPort);
    ASSERT_TRUE(holder.Connected());
    ASSERT_TRUE(harness::WaitFor([&] { return sim.Log("tcp-accept").size() == 1; }));
    TcpClient waiting(kTcpPort);
    ASSERT_TRUE(waiting.Connected());
    waiting.SendFrame(kPassword);

    if (h.trickles) {
        // A frame's start, then payload bytes one at a time: at most 60 of them, 6 s.
        std::string trickle = "\x01";
        for (int k = 0; k < 60 && OfLink(sim, "tcp-closed", 1).empty(); ++k) {
            if (!holder.SendRaw(trickle)) break;
            trickle = "a";
            platform::SleepMs(100);
        }
    } else {
        EXPECT_EQ(holder.ReceiveUntil(1, 10000), 0) << "the sim ends the idle link";
    }
    ASSERT_TRUE(harness::WaitFor([&] { return OfLink(sim, "password", 2).size() == 1; }));
    EXPECT_EQ(OfLink(sim, "password", 2)[0].outcome, "accepted");
    const std::vector<LogEntry> closed = OfLink(sim, "tcp-closed", 1);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].outcome, h.outcome);
    // By the sim's clock, the link had its whole bound, and not much more.
    const double lived = closed[0].tMs - OfLink(sim, "tcp-accept", 1)[0].tMs;
    EXPECT_GE(lived, kBoundMs);
    EXPECT_LT(lived, kBoundMs + harness::kLateMs);
    EXPECT_TRUE(OfLink(sim, "password", 1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SimHolders,
    ::testing::Values(Holder{"Silent", "--idle-ms", "--stall-ms", false, "idle"},
                      Holder{"Trickling", "--stall-ms", "--idle-ms", true, "stalled"}),
    [](const auto& info) { return std::string(info.param.name); });

// Slow frames are progress: each one completes within the stall bound, and the link stays
// open for longer than that bound in all.
TEST_F(SimLinks, KeepsALinkWhoseFramesCompleteWithinTheStallBound) {
    Sim sim({"--http-port", "0", "--idle-ms", "60000", "--stall-ms", "400"}, {kValue});
    ASSERT_TRUE(sim.Ready());
    TcpClient client(kTcpPort);
    ASSERT_TRUE(client.Connected());
    const Bytes frame = harness::Framed(kPassword);
    const std::size_t half = frame.size() / 2;
    constexpr int kFrames = 4;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(client.SendRaw(std::string(frame.begin(), frame.begin() + half)));
        platform::SleepMs(250);
        ASSERT_TRUE(client.SendRaw(std::string(frame.begin() + half, frame.end())));
    }
    ASSERT_TRUE(harness::WaitFor([&] { return OfLink(sim, "password", 1).size() == kFrames; }));
    EXPECT_TRUE(OfLink(sim, "tcp-closed", 1).empty()) << "a link with progress was closed";
}

class SimHttp : public harness::NamespaceTest {};

TEST_F(SimHttp, ASlowClientHoldsUpNobody) {
    Sim sim({"--tcp-port", "0"});
    ASSERT_TRUE(sim.Ready());
    TcpClient slow(kHttpPort);
    ASSERT_TRUE(slow.Connected());
    ASSERT_TRUE(slow.SendRaw("GET / HTTP/1.0\r\n"));  // and the header never ends
    const std::string page = harness::Fetch("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << page;
    // The slow one gets its answer at the header's time bound.
    slow.ReceiveUntil(12, 10000);
    const std::string answer(slow.received.begin(), slow.received.end());
    EXPECT_EQ(answer.rfind("HTTP/1.0 400", 0), 0u) << answer;
    const std::vector<LogEntry> http = sim.Log("http");
    ASSERT_EQ(http.size(), 2u);
    EXPECT_EQ(http[0].outcome, "200 OK") << "the page waited for the slow client";
    EXPECT_EQ(http[1].outcome, "400 Bad Request");
}

// The bytes of a JSON string in which every character stands for one byte (U+0000..U+00FF).
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto c = static_cast<unsigned char>(utf8[k]);
        if (c >= 0xC2 && c <= 0xC3 && k + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[++k] & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST_F(SimHttp, LogsAnyBytesOfARequestLineAsValidJson) {
    Sim sim({"--tcp-port", "0"});
    ASSERT_TRUE(sim.Ready());
    std::string high, low = "\"\\/";
    for (int b = 0x80; b <= 0xFF; b += 2) high += static_cast<char>(b);
    for (int b = 0x01; b < 0x80; ++b)
        if (b != '\r' && b != '\n') low += static_cast<char>(b);
    const std::vector<std::string> lines = {"GET /" + high + " HTTP/1.0", "GET /" + low};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::string answer = harness::Fetch(line + "\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.0 404", 0), 0u) << answer;
    }
    // Sim::Log fails the test on a line that is no JSON.
    const std::vector<LogEntry> http = sim.Log("http");
    ASSERT_EQ(http.size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string logged = http[k].json.value("request", "");
        EXPECT_EQ(Latin1(logged), lines[k].substr(0, 200)) << http[k].raw;
    }
}

class SimLog : public harness::NamespaceTest {};

TEST_F(SimLog, StopsAtItsLimitAndCountsWhatItDropped) {
    constexpr long long kLimit = 8192;
    Sim sim({"--http-port", "0", "--tcp-port", "0", "--log-limit", std::to_string(kLimit)});
    ASSERT_TRUE(sim.Ready());
    harness::UdpClient client;
    constexpr int kRequests = 200;  // some 330 bytes of log each
    for (int i = 0; i < kRequests; ++i) {
        client.Send(platform::kLoopbackAddress,
                    harness::Request(gateway::CmdSetCan, {static_cast<std::uint8_t>(i)}));
    }
    ASSERT_EQ(sim.Stop(), 0);
    const std::string text = harness::ReadFile(sim.Dir().File("log.jsonl"));
    EXPECT_LE(static_cast<long long>(text.size()), kLimit);
    EXPECT_EQ(text.back(), '\n');

    const std::vector<LogEntry> log = sim.Log();
    ASSERT_GE(log.size(), 3u);
    const auto full =
        std::find_if(log.begin(), log.end(), [](auto& e) { return e.kind == "log-full"; });
    ASSERT_NE(full, log.end());
    EXPECT_EQ(full->json.value("limit", 0LL), kLimit);
    EXPECT_EQ(std::count_if(full, log.end(), [](auto& e) { return e.kind == "request"; }), 0)
        << "a line was kept after the log was full";
    const LogEntry& dropped = log.back();
    ASSERT_EQ(dropped.kind, "log-dropped");
    // Every request the sim took is either in the log or counted, and so is its stop line.
    const long long kept =
        std::count_if(log.begin(), log.end(), [](auto& e) { return e.kind == "request"; });
    const long long taken = sim.StateJson().value("requests", 0LL);
    EXPECT_GT(taken, kept);
    EXPECT_EQ(kept + dropped.json.value("lines", 0LL), taken + 1);
    EXPECT_NE(sim.Err().find("were left out"), std::string::npos) << sim.Err();
}

}  // namespace
