// The simulated gateway as a process: what it answers, what it applies, what it logs and how far
// its hostile modes go. Each case runs in a private network namespace (tests/netns-run).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/datagrams.h"
#include "link/frame_codec.h"
#include "platform/platform.h"
#include "tests/process/harness.h"
#include "vendrel/version.h"

namespace {

using gateway::GatewayRequest;
using harness::Bytes;
using harness::Concat;
using harness::Framed;
using harness::Hex;
using harness::LogEntry;
using harness::Request;
using harness::Requests;
using harness::Sim;
using harness::TcpClient;
using harness::UdpClient;

constexpr std::uint16_t kTcpPort = 50023;
const char* const kQuiet[] = {"--http-port", "0", "--tcp-port", "0"};

// The UDP cases take the quiet options; a TCP case passes false, since they would set --tcp-port
// to 0 as well.
std::vector<std::string> Args(std::vector<std::string> args, bool quiet = true) {
    if (quiet) args.insert(args.end(), std::begin(kQuiet), std::end(kQuiet));
    return args;
}

// A reply as the gateway at `a` sends it: `size` bytes, 0xAA, the address last number first.
Bytes Reply(platform::Ipv4 a, std::size_t size = 24, std::uint8_t command = 0xAA) {
    // size must be at least 24, because the address fills bytes 20 to 23.
    Bytes r(size, 0);
    r[0] = command;
    for (int i = 0; i < 4; ++i) r[20 + i] = a.octet[3 - i];
    return r;
}

class SimUdp : public harness::NamespaceTest {};

// Three requests some 50 ms apart fall inside the 300 ms delay and share one reply, while a fourth
// after it gets its own. Both sides are checked: what the client receives and what the sim logs.
TEST_F(SimUdp, AnswersTheLatestBootloadRequestOnceItsDelayIsOverThenAtOnce) {
    Sim sim(Args({"--address", "192.168.2.25", "--delay-ms", "300"}));
    ASSERT_TRUE(sim.Ready());
    UdpClient client;
    const Bytes bootload = Request(gateway::CmdBootload);
    for (int i = 0; i < 3; ++i) {
        client.Send(platform::kBroadcastAddress, bootload);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::optional<Bytes> reply = client.Next(3000);
    ASSERT_TRUE(reply);
    const Bytes expected = {0xAA, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                            0,    0, 0, 0, 0, 0, 0, 0, 0x19, 0x02, 0xA8, 0xC0};
    EXPECT_EQ(*reply, expected);
    EXPECT_FALSE(client.Next(200)) << "the requests of the reboot are answered once";

    client.Send(platform::kLoopbackAddress, bootload);
    ASSERT_TRUE(client.Next(2000));

    std::vector<LogEntry> requests = Requests(sim);
    ASSERT_EQ(requests.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].to, i < 3 ? "255.255.255.255" : "127.0.0.1");
        EXPECT_EQ(requests[i].from.rfind("127.0.0.1:", 0), 0u) << requests[i].from;
        EXPECT_EQ(requests[i].bytes, bootload);
        EXPECT_EQ(requests[i].outcome, i < 3 ? "waiting" : "answered");
    }
    std::vector<LogEntry> replies = sim.Log("reply");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].bytes, expected);
    EXPECT_EQ(replies[0].from, "192.168.2.25");
    EXPECT_EQ(replies[0].to, "127.0.0.1:50027");
    // By the sim's clock: the first answer when the delay is over, the next one at once, while
    // the sim takes in the request it answers.
    EXPECT_GE(replies[0].tMs - requests[0].tMs, 299.0);
    EXPECT_LT(replies[0].tMs - requests[0].tMs, 300.0 + harness::kLateMs);
    // That the fourth answer came at once is shown by order, not by time: its reply must be the
    // very next log line, whatever the load of the machine.
    const std::vector<LogEntry> log = sim.Log();
    auto fourth = std::find_if(log.begin(), log.end(),
                               [&](const LogEntry& e) { return e.raw == requests[3].raw; });
    ASSERT_NE(fourth, log.end());
    ASSERT_NE(fourth + 1, log.end());
    EXPECT_EQ((fourth + 1)->kind, "reply");
    EXPECT_EQ(sim.StateField("mode"), "bootload");
    EXPECT_EQ(sim.StateField("requests"), "4");
}

// Two addresses with two replies each make four datagrams of 30 bytes, grouped by address in the
// order of the options. Comparing the whole list checks count and order along with the content.
TEST_F(SimUdp, EveryGatewayAnswersInTurnWithItsRepliesOfTheGivenSize) {
    Sim sim(Args({"--address", "10.0.0.1", "--address", "10.0.0.2", "--replies", "2",
                  "--reply-size", "30", "--delay-ms", "0"}));
    ASSERT_TRUE(sim.Ready());
    UdpClient client;
    client.Send(platform::kBroadcastAddress, Request(gateway::CmdBootload));
    const platform::Ipv4 first{{10, 0, 0, 1}}, second{{10, 0, 0, 2}};
    const std::vector<Bytes> expected = {Reply(first, 30), Reply(first, 30), Reply(second, 30),
                                         Reply(second, 30)};
    EXPECT_EQ(client.Collect(300), expected);
}

// Sends one command after another to a single sim and compares its state and log after each. The
// order of the steps matters: the too-short one expects the address that the first step set, the
// unknown one the mac of the second, and the reset brings back the address given by --address.
TEST_F(SimUdp, AppliesConfigurationCommandsAndResetsToItsDefaults) {
    Sim sim(Args({"--address", "192.168.2.25"}));
    ASSERT_TRUE(sim.Ready());
    Bytes motors = Request(gateway::CmdSetMotors);
    // The block reported in the state starts at byte 24: 0x5A there is the marker 90, the next
    // byte the count 2. The bytes at 92 and 93 lie 68 and 69 into the block and show that its far
    // part is kept too.
    motors[24] = 0x5A;
    motors[25] = 2;
    motors[26] = 7;
    motors[92] = 0x34;
    motors[93] = 0x12;
    const std::string block = Hex(Bytes(motors.begin() + 24, motors.end()));
    Bytes truncated = Request(gateway::CmdSetIp, {9, 9, 9, 9});
    // Cut to 5 bytes, the message must leave the state alone: its step expects the former ip, not
    // 9.9.9.9.
    truncated.resize(5);
    // Fields of the state after each step; marker, count and block are those of "motors".
    struct Step {
        const char* what;
        Bytes msg;
        const char* outcome;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const Step steps[] = {
        {"set ip",
         Request(0xA2, {26, 2, 168, 192, 0, 255, 255, 255, 1, 2, 168, 192}),
         "applied",
         {{"ip", "192.168.2.26"}, {"mask", "255.255.255.0"}, {"router", "192.168.2.1"}}},
        {"set mac", Request(0xA1, {6, 5, 4, 3, 2, 1}), "applied", {{"mac", "1.2.3.4.5.6"}}},
        {"set can", Request(0xA4, {0x1C}), "applied", {{"can_code", "28"}}},
        {"set motors", motors, "applied", {{"marker", "90"}, {"count", "2"}, {"block", block}}},
        {"too short", truncated, "too-short", {{"ip", "192.168.2.26"}}},
        {"unknown", Request(0x55), "unknown", {{"mac", "1.2.3.4.5.6"}}},
        {"reset",
         Request(0xA3),
         "applied",
         {{"ip", "192.168.2.25"},
          {"mask", "255.255.255.0"},
          {"router", "0.0.0.0"},
          {"mac", "0.0.0.0.0.0"},
          {"can_code", "0"},
          {"marker", "0"},
          {"resets", "1"}}},
    };
    UdpClient client;
    std::size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        client.Send(platform::kLoopbackAddress, step.msg);
        ++sent;
        // UDP gives no acknowledgement, so the state's counter tells when the sim has dealt with
        // this message; refused ones count too. Sending the next one only then keeps
        // requests.back() the line of this step.
        ASSERT_TRUE(
            harness::WaitFor([&] { return sim.StateField("requests") == std::to_string(sent); }));
        std::string motorsJson = sim.StateField("motors");
        for (const auto& [name, value] : step.fields) {
            // The motor fields sit one level down: StateField returns the motors object as JSON
            // text, and JsonField looks them up in that.
            bool nested = name == "marker" || name == "count" || name == "block";
            EXPECT_EQ(nested ? harness::JsonField(motorsJson, name) : sim.StateField(name), value)
                << name;
        }
        std::vector<LogEntry> requests = Requests(sim);
        ASSERT_EQ(requests.size(), sent);
        EXPECT_EQ(requests.back().outcome, step.outcome);
        EXPECT_EQ(requests.back().to, "127.0.0.1");
        EXPECT_EQ(requests.back().bytes, step.msg);
    }
    EXPECT_EQ(sim.StateField("mode"), "running");
    EXPECT_TRUE(sim.Log("reply").empty());
}

// One hostile mode and the exact datagrams it puts ahead of the real reply. The count is what
// --hostile-count gets and need not be the size of the list: the short mode, with 3, sends four.
struct HostileCase {
    const char* mode;
    int count;
    // What arrives before the real reply.
    std::vector<Bytes> before;
};

const platform::Ipv4 kSimAddress{{192, 168, 2, 25}};
const platform::Ipv4 kWrong{{127, 66, 66, 66}};

class SimHostile : public harness::NamespaceTest,
                   public ::testing::WithParamInterface<HostileCase> {};

// With no delay, one request brings the hostile datagrams and then the real reply. The list must
// match as a whole, so a datagram too many, a missing one or a changed order fails the case.
TEST_P(SimHostile, SendsItsDatagramsBeforeEachRealReplyAndNoMore) {
    const HostileCase& c = GetParam();
    Sim sim(Args({"--address", "192.168.2.25", "--delay-ms", "0", "--hostile", c.mode,
                  "--hostile-count", std::to_string(c.count)}));
    ASSERT_TRUE(sim.Ready());
    UdpClient client;
    client.Send(platform::kBroadcastAddress, Request(gateway::CmdBootload));
    std::vector<Bytes> expected = c.before;
    expected.push_back(Reply(kSimAddress));
    EXPECT_EQ(client.Collect(300), expected);
    std::vector<LogEntry> hostile = sim.Log("hostile");
    ASSERT_EQ(hostile.size(), 1u);
    EXPECT_EQ(hostile[0].outcome, c.mode);
}

std::vector<Bytes> Repeat(const Bytes& d, int n) { return std::vector<Bytes>(n, d); }

std::vector<Bytes> ShortCase() {
    // One ignored datagram that leaves a wrong address in a reused buffer, then the short ones.
    std::vector<Bytes> d = {Reply(kWrong, 24, 0xAB)};
    // The first byte is right, but 10 bytes end before the address at 20 to 23.
    Bytes shortOne(10, 0);
    shortOne[0] = 0xAA;
    for (int i = 0; i < 3; ++i) d.push_back(shortOne);
    return d;
}

// The modes differ in what is wrong with a datagram: too few bytes, another first byte, a size of
// 65000, or only the number of them. A flood repeats the real reply, so that case expects four
// equal datagrams.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimHostile,
    ::testing::Values(HostileCase{"short", 3, ShortCase()},
                      HostileCase{"not-aa", 3, Repeat(Reply(kWrong, 24, 0xAB), 3)},
                      HostileCase{"oversized", 1, Repeat(Reply(kWrong, 65000), 1)},
                      HostileCase{"flood", 3, Repeat(Reply(kSimAddress), 3)}),
    [](const auto& info) {
        std::string name = info.param.mode;
        // A test name may hold only letters, digits and underscores, so "not-aa" becomes "not_aa".
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Asks for more hostile traffic than one run may send and checks where it stops. Flood meets the
// datagram bound: two batches of 100000 use up the 200000, and the third reply gets 0. Oversized
// meets the byte bound first: 268435456 / 65000 is 4129 whole datagrams.
TEST_F(SimUdp, HostileTrafficStopsAtItsWholeRunBounds) {
    struct Bound {
        const char* mode;
        const char* replies;
        std::vector<long long> counts;  // per real reply
    };
    // 100000 a reply at most, 200000 datagrams or 256 MiB in the whole run.
    const Bound bounds[] = {
        {"flood", "3", {100000, 100000, 0}},
        {"oversized", "1", {256LL * 1024 * 1024 / 65000}},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.mode);
        Sim sim(Args({"--delay-ms", "0", "--hostile", b.mode, "--hostile-count", "100000",
                      "--replies", b.replies}));
        ASSERT_TRUE(sim.Ready());
        // Nobody listens on the reply port: the datagrams are dropped on arrival.
        UdpClient().Send(platform::kLoopbackAddress, Request(gateway::CmdBootload));
        // The hostile datagrams go before each real reply, so once the last reply is logged the
        // batches are over. 30 s leaves time for 200000 datagrams.
        ASSERT_TRUE(
            harness::WaitFor([&] { return sim.Log("reply").size() == b.counts.size(); }, 30000));
        std::vector<long long> counts;
        for (const LogEntry& e : sim.Log("hostile")) {
            counts.push_back(std::stoll(harness::JsonField(e.raw, "count")));
        }
        EXPECT_EQ(counts, b.counts);
        EXPECT_EQ(sim.Log("hostile-cap").size(), 1u);
    }
}

class SimHttp : public harness::NamespaceTest {};

// Changes the address over UDP before fetching the page, so the page has to show the current state
// and not the start options. The sim gets no --http-port, which leaves the web port at its
// default.
TEST_F(SimHttp, ServesItsStatusPageOnTheDefaultPort) {
    Sim sim({"--address", "192.168.2.25", "--tcp-port", "0"});
    ASSERT_TRUE(sim.Ready());
    UdpClient().Send(platform::kLoopbackAddress,
                     Request(gateway::CmdSetIp, {3, 2, 1, 10, 0, 0, 255, 255, 1, 2, 1, 10}));
    ASSERT_TRUE(harness::WaitFor([&] { return sim.StateField("ip") == "10.1.2.3"; }));

    std::string page = harness::Fetch("GET / HTTP/1.1\r\nHost: 192.168.2.25\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
    EXPECT_NE(page.find("<td>10.1.2.3</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>255.255.0.0</td>"), std::string::npos) << page;

    EXPECT_EQ(harness::Fetch("GET /setup HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404", 0), 0u);
    EXPECT_EQ(harness::Fetch("POST / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 405", 0), 0u);
    // A request that never ends its header gets an answer after the size bound, not a hang.
    EXPECT_EQ(harness::Fetch("GET /" + std::string(5000, 'a')).rfind("HTTP/1.0 400", 0), 0u);
    EXPECT_EQ(sim.Log("http").size(), 4u);
}

class SimTcp : public harness::NamespaceTest {};

// Each case starts a sim with one form of the configured value, sends a plain frame and then a
// password frame, and checks log, state and capture. Hexadecimal and decimal forms of one number
// must both be accepted: 436404737 is 0x1A030201.
TEST_F(SimTcp, ChecksThePasswordAndLogsTheOutcomeButNeverTheValue) {
    // The value 0x1A030201 travels stuffed: 01 02 03 1A are all special bytes.
    const Bytes password = {0x10, 0, 0, 0x01, 0x02, 0x03, 0x1A};
    Bytes wrong = password;
    // The value is sent low byte first, so this changes its top byte: 0x1B030201 in place of
    // 0x1A030201.
    wrong[6] = 0x1B;
    Bytes badAddr = password;
    badAddr[2] = 1;
    struct Case {
        std::vector<std::string> env;
        Bytes msg;
        const char* outcome;
        const char* passwordOk;
    };
    const std::string var = "VENDREL_SIM_ACCESS_VALUE=";
    const Case cases[] = {
        {{var + "0x1A030201"}, password, "accepted", "true"},
        {{var + "436404737"}, password, "accepted", "true"},
        {{var + "0x1a030201"}, wrong, "rejected", "false"},
        {{var + "0x1A030201"}, badAddr, "rejected", "false"},
        {{}, password, "no-value-configured", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "no value" : c.env[0]);
        Sim sim(Args({"--http-port", "0"}, false), c.env);
        ASSERT_TRUE(sim.Ready());
        {
            // The end of this block destroys the client, which closes the link and brings the
            // tcp-closed line with "peer-closed" checked below.
            TcpClient client(kTcpPort);
            ASSERT_TRUE(client.Connected());
            client.SendFrame({0x05, 0x01, 0x02});
            client.SendFrame(c.msg);
            ASSERT_TRUE(harness::WaitFor([&] { return sim.Log("password").size() == 1; }));
            // TCP keeps no message limits, so the bytes may be spread over several capture lines;
            // joined they must equal what was sent, stuffing included.
            Bytes captured;
            for (const LogEntry& e : sim.Captured()) {
                EXPECT_EQ(e.kind, "tcp-bytes");
                captured.insert(captured.end(), e.bytes.begin(), e.bytes.end());
            }
            EXPECT_EQ(captured, client.sent);
        }
        ASSERT_TRUE(harness::WaitFor([&] { return sim.Log("tcp-closed").size() == 1; }));
        EXPECT_EQ(sim.Log("password")[0].outcome, c.outcome);
        // The state follows the log line.
        EXPECT_TRUE(harness::WaitFor([&] { return sim.StateField("password_ok") == c.passwordOk; }))
            << sim.State();
        std::vector<LogEntry> frames = sim.Log("frame");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].bytes, (Bytes{0x05, 0x01, 0x02}));
        EXPECT_EQ(sim.Log("tcp-accept").size(), 1u);
        EXPECT_EQ(sim.Log("tcp-closed")[0].outcome, "peer-closed");
        std::string log = harness::ReadFile(sim.Dir().File("log.jsonl"));
        // The value's bytes in hex would be 0102031A or, in the case with the wrong one, 0102031B.
        // Leaving out the last digit finds both, in either letter case.
        EXPECT_EQ(log.find("0102031"), std::string::npos) << log;
    }
}

Bytes MotorReport(int n) {
    // n appears twice, high byte first and then low byte first: 300, or 0x012C, gives 05 01 2C 2C
    // 01 00 00.
    return {0x05,
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n >> 8),
            0,
            0};
}

// Connects to a sim in each --tcp-mode and compares the raw bytes, the messages a FrameCodec gets
// from them and the way the link ends.
TEST_F(SimTcp, SendsFramesBackAndMisbehavesInEachHostileMode) {
    const Bytes status = {0x09, 0xAA, 0x01};
    const Bytes motor = {0x05, 0x00, 0x03, 0x2A, 0x00, 0x00, 0x00};
    const Bytes sendBack = Concat({Framed(status), Framed(motor)});
    Bytes overlong = {0x01};
    // 302 bytes from start to end byte, too long for the codec: it must count one overflow and
    // still read the report that follows.
    overlong.insert(overlong.end(), 300, 0x55);
    overlong.push_back(0x03);
    Bytes burst;
    std::vector<Bytes> burstMessages = {status, motor};
    for (int n = 1; n <= 101; ++n) {
        burst = Concat({burst, Framed(MotorReport(n))});
        burstMessages.push_back(MotorReport(n));
    }
    ASSERT_LE(burst.size(), 1024u) << "the burst must fit one receive of the utility";
    struct Case {
        const char* mode;
        Bytes bytes;  // all that arrives; for junk only the frames before the 4 KiB
        std::vector<Bytes> messages;
        int overflows;
        int end;  // what the receive reports at the end: 1 still open, 0 closed, -1 reset
    };
    const Case cases[] = {
        {"normal", sendBack, {status, motor}, 0, 1},
        {"overlong",
         Concat({sendBack, overlong, Framed(MotorReport(1))}),
         {status, motor, MotorReport(1)},
         1,
         1},
        {"burst101", Concat({sendBack, burst}), burstMessages, 0, 1},
        {"junk", sendBack, {}, 0, 1},
        {"close", {}, {}, 0, 0},
        {"reset", {}, {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string mode = c.mode;
        Sim sim(Args({"--http-port", "0", "--tcp-mode", mode, "--send-back", Hex(status),
                      "--send-back", Hex(motor)},
                     false));
        ASSERT_TRUE(sim.Ready());
        TcpClient client(kTcpPort);
        ASSERT_TRUE(client.Connected());
        std::size_t want = mode == "junk" ? c.bytes.size() + 4096 : c.bytes.size();
        // Where nothing is expected, one byte is asked for, so that the call waits for the link to
        // end.
        EXPECT_EQ(client.ReceiveUntil(want ? want : 1, 3000), c.end);
        // Nothing more comes after what the mode sends.
        if (c.end == 1) {
            // Asking for one byte more gives a stray byte 200 ms to arrive; it would then show in
            // the comparisons of received.
            EXPECT_EQ(client.ReceiveUntil(want + 1, 200), 1);
        }
        if (mode == "junk") {
            EXPECT_EQ(client.received.size(), want);
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), client.received.begin()));
            continue;
        }
        EXPECT_EQ(client.received, c.bytes);
        tcplink::FrameCodec rx;
        EXPECT_EQ(client.Messages(rx), c.messages);
        EXPECT_EQ(rx.OverflowCount(), c.overflows);
        if (c.end != 1) {
            ASSERT_TRUE(harness::WaitFor([&] { return sim.Log("tcp-closed").size() == 1; }));
            EXPECT_EQ(sim.Log("tcp-closed")[0].outcome, mode == "close" ? "sim-closed" : "reset");
        }
    }
}

// These runs end before any port is bound; they still run only in a private namespace.
class SimOptions : public harness::NamespaceTest {};

// Options and access values are tried apart, one bad input to a run, so a failure points to one
// cause.
TEST_F(SimOptions, RefusesBadOptionsAndAccessValues) {
    struct Case {
        std::vector<std::string> args;
        std::string env;
    };
    // Several lie just past a limit: 23 bytes cannot hold an address that fills bytes 20 to 23,
    // 100001 is over the 100000 datagrams a reply, 65536 needs 17 bits, and 4294967296, or 2^32,
    // needs 33. "0a1" has half a byte left over, and "12 " ends in a blank.
    const Case cases[] = {
        {{"--reply-size", "23"}, ""},
        {{"--replies", "0"}, ""},
        {{"--hostile", "loud"}, ""},
        {{"--hostile-count", "100001"}, ""},
        {{"--address", "1.2.3"}, ""},
        {{"--udp-port", "65536"}, ""},
        {{"--delay-ms", "5x"}, ""},
        {{"--send-back", "0a1"}, ""},
        {{"--send-back", std::string(2 * 129, 'a')}, ""},
        {{"--tcp-mode", "rude"}, ""},
        {{"--log"}, ""},
        {{"--frobnicate", "1"}, ""},
        {{}, "0x123456789"},
        {{}, "4294967296"},
        {{}, "0x"},
        {{}, "-1"},
        {{}, "12 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::Show(c.args) + (c.env.empty() ? "" : " value " + c.env));
        std::vector<std::string> argv = {harness::SimPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        harness::RunOptions opts;
        // A sim that accepted the bad value would keep running; the timeout kills it, and its exit
        // code is then not 2.
        opts.timeoutMs = 5000;
        if (!c.env.empty()) opts.env = {"VENDREL_SIM_ACCESS_VALUE=" + c.env};
        harness::Result r = harness::Run(argv, opts);
        std::string what = c.args.empty() ? "value " + c.env : c.args[0];
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_EQ(r.err.rfind("vendrel-sim: ", 0), 0u) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
    }
}

// Two of its files named as one, however spelt, would write over each other: refused before
// anything is opened, so what the file held stays.
TEST_F(SimOptions, RefusesOneFileNamedForTwoOfItsFiles) {
    harness::TempDir dir;
    const std::string log = dir.File("log");
    std::filesystem::create_directory(dir.File("sub"));
    { std::ofstream(log) << "kept\n"; }
    std::filesystem::create_symlink(log, dir.File("symlink"));
    // A hard link is an equal name for the same file, with no path to follow, so comparing
    // resolved paths would miss it.
    std::filesystem::create_hard_link(log, dir.File("hardlink"));
    // Each case is two pairs of option and path. In the last one there is no file to compare, so
    // only the paths can tell that both are the same.
    const std::vector<std::string> cases[] = {
        {"--log", log, "--capture", log},
        {"--log", log, "--state", dir.File("sub/../log")},
        {"--state", dir.Path() + "/./log", "--ready-file", log},
        {"--log", dir.File("symlink"), "--capture", log},
        {"--capture", dir.File("hardlink"), "--state", log},
        // Neither exists yet.
        {"--log", dir.File("new"), "--capture", dir.File("sub/../new")},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[1] + " " + args[3]);
        std::vector<std::string> argv = {harness::SimPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        harness::RunOptions opts;
        opts.timeoutMs = 5000;
        const harness::Result r = harness::Run(argv, opts);
        EXPECT_EQ(r.exitCode, 2);
        // The message names the later option first, then the earlier one it clashes with, each
        // with the path as given.
        EXPECT_EQ(r.err.rfind("vendrel-sim: " + args[2] + " " + args[3] + ": the same file as " +
                                  args[0] + " " + args[1] + "\n",
                              0),
                  0u)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(harness::ReadFile(log), "kept\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
    }
}

class SimProcess : public harness::NamespaceTest {};

// Runs the options that only print beside a sim that holds the ports. Options are read from left
// to right: --help ends the scan before the unknown option behind it is looked at, while a wrong
// option ahead of it is reported with exit code 2.
TEST_F(SimProcess, HelpAndVersionPrintAndEndWithoutTakingAPort) {
    // A running sim holds every port: a --help that bound one would end with 1.
    Sim running;
    ASSERT_TRUE(running.Ready());
    struct Case {
        std::vector<std::string> args;
        std::string start;  // of standard output
    };
    const Case cases[] = {
        {{"--help"}, "usage: vendrel-sim [--address A.B.C.D]..."},
        {{"--delay-ms", "5", "--help", "--frobnicate"}, "usage: vendrel-sim "},
        {{"--version"}, "vendrel-sim " VENDREL_VERSION "\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {harness::SimPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const harness::Result r = harness::Run(argv);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind(c.start, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const harness::Result help = harness::Run({harness::SimPath(), "--help"});
    for (const char* option :
         {"--max-connections N", "--idle-ms N", "--log-limit BYTES", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // An option before it that is wrong still ends the scan with the usage on stderr.
    const harness::Result bad = harness::Run({harness::SimPath(), "--replies", "0", "--help"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: vendrel-sim "), std::string::npos) << bad.err;
}

TEST_F(SimProcess, PrintsItsStartLineAndEndsByItselfAfterItsRunTime) {
    harness::TempDir dir;
    harness::RunOptions opts;
    opts.timeoutMs = 10000;  // a sim that does not end by itself is a hang
    // 2^32 - 1 is the largest value that fits 32 bits; the next number is among the refused ones
    // above.
    opts.env = {"VENDREL_SIM_ACCESS_VALUE=4294967295"};
    harness::Result r =
        harness::Run({harness::SimPath(), "--run-ms", "300", "--log", dir.File("log")}, opts);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "vendrel-sim: gateway 127.0.0.1; udp 50026, replies to 50027, http 80, tcp 50023\n");
    // Measured from outside, this includes the program's start, so only the lower bound is checked
    // here; the log's clock gives the upper one.
    EXPECT_GE(r.seconds, 0.3);
    // It stops once its run time is over, by its own clock.
    const std::vector<LogEntry> log = harness::ReadLogFile(dir.File("log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, "stop");
    EXPECT_EQ(log.back().outcome, "run-ms");
    EXPECT_GE(log.back().tMs, 300.0);
    EXPECT_LT(log.back().tMs, 300.0 + harness::kLateMs);
}

// Stops the sim right after the last send, without waiting for it to catch up. All 150 requests
// must still be logged, the state must hold the last one, 149, and the stop line must come at the
// end.
TEST_F(SimProcess, RecordsWhatArrivedBeforeItWasStopped) {
    Sim sim(Args({}));
    ASSERT_TRUE(sim.Ready());
    // Each request rewrites the state file, so a quick series leaves a backlog in the socket.
    constexpr int kRequests = 150;
    UdpClient client;
    for (int i = 0; i < kRequests; ++i) {
        client.Send(platform::kLoopbackAddress,
                    Request(gateway::CmdSetCan, {static_cast<std::uint8_t>(i)}));
    }
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(Requests(sim).size(), static_cast<std::size_t>(kRequests));
    EXPECT_EQ(sim.StateField("can_code"), std::to_string(kRequests - 1));
    const std::vector<LogEntry> log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, "stop");
}

}  // namespace
