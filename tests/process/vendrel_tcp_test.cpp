// The password command against the simulated gateway's framed link, in a private namespace.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::Bytes;
using harness::kBanner;
using harness::RunVendrel;

const std::string kValue = "VENDREL_ACCESS_VALUE=0x1A030201";  // every byte of it needs stuffing
const std::string kSimValue = "VENDREL_SIM_ACCESS_VALUE=0x1A030201";
constexpr double kPauseMs = 2000;  // the utility's wait after sending the password

// Everything the gateway's side of the link received, in order.
Bytes Received(const harness::Sim& sim) {
    Bytes all;
    for (auto& e : sim.Captured()) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

std::vector<std::string> Outcomes(const harness::Sim& sim) {
    std::vector<std::string> out;
    for (auto& e : sim.Log())
        if (e.kind == "password") out.push_back(e.outcome);
    return out;
}

class VendrelTcp : public harness::NamespaceTest {};

TEST_F(VendrelTcp, SendsThePasswordInOneStuffedFrame) {
    harness::Sim sim({"--address", "127.0.0.2"}, {kSimValue});
    harness::RunOptions opts;
    opts.env = {kValue};
    const auto r = RunVendrel({"-sendpswd", "127.0.0.2"}, opts);
    sim.Stop();
    EXPECT_EQ(r.out, kBanner + "Password has been sent\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.seconds, 2.0);
    // It holds the link for its pause after sending, then ends: judged by the gateway's clock,
    // which the utility's start-up does not reach.
    const std::optional<double> held = harness::Interval(sim.Log(), "password", "tcp-closed");
    ASSERT_TRUE(held) << "the gateway never saw the password or the end of the link";
    EXPECT_LT(*held, kPauseMs + harness::kLateMs);
    // 10 00 00, then 01 02 03 1A (low byte first), each special byte stuffed.
    const Bytes frame = {0x01, 0x10, 0x00, 0x00, 0x1A, 0x41, 0x02, 0x1A, 0x43, 0x1A, 0x5A, 0x03};
    EXPECT_EQ(Received(sim), frame);
    EXPECT_EQ(Outcomes(sim), std::vector<std::string>{"accepted"});
    // Neither the output nor the gateway's log holds the value.
    for (auto& e : sim.Log()) EXPECT_EQ(e.raw.find("1a030201"), std::string::npos) << e.raw;
    EXPECT_EQ(r.out.find("1A030201"), std::string::npos);
}

TEST_F(VendrelTcp, AWrongValueStillGoesOutAndTheGatewayRefusesIt) {
    harness::Sim sim({"--address", "127.0.0.2"}, {kSimValue});
    harness::RunOptions opts;
    opts.env = {"VENDREL_ACCESS_VALUE=42"};
    const auto r = RunVendrel({"-sendpswd", "127.0.0.2"}, opts);
    sim.Stop();
    EXPECT_EQ(r.out, kBanner + "Password has been sent\n");
    EXPECT_EQ(Outcomes(sim), std::vector<std::string>{"rejected"});
}

// The password did not go out: after the wait the run ends as a failure.
TEST_F(VendrelTcp, NobodyListeningEndsAfterTheWaitAsAFailure) {
    harness::RunOptions opts;
    opts.env = {kValue};
    const auto r = RunVendrel({"-sendpswd", "127.0.0.2"}, opts);
    EXPECT_EQ(r.out, kBanner + "Can't connect to remote tcp socket. Error code = " +
                         std::to_string(harness::UtilitySocketErrors().connectionRefused) + "\n");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_GE(r.seconds, 2.0);
}

TEST_F(VendrelTcp, WithoutAnAccessValueNothingIsSent) {
    harness::Sim sim({"--address", "127.0.0.2"}, {kSimValue});
    struct Case {
        std::string env, start;
        bool stdinNull;  // the null device is a character device, yet no terminal to ask at
    };
    const std::vector<Case> cases = {
        {"", "ERROR! No access value: set VENDREL_ACCESS_VALUE", false},
        {"", "ERROR! No access value: set VENDREL_ACCESS_VALUE", true},
        {"VENDREL_ACCESS_VALUE=0x123456789", "ERROR! VENDREL_ACCESS_VALUE is malformed", false},
        {"VENDREL_ACCESS_VALUE=", "ERROR! VENDREL_ACCESS_VALUE is malformed", false},
        {"VENDREL_ACCESS_VALUE=0x1A03\x01", "ERROR! VENDREL_ACCESS_VALUE is malformed", false},
    };
    // A run that asks nobody and waits for nothing takes no longer than one that only prints
    // its banner; the pause of a sent password would be 2 s more.
    const double quick = RunVendrel({"--version"}).seconds;
    for (auto& [env, start, stdinNull] : cases) {
        SCOPED_TRACE(env + (stdinNull ? ", standard input /dev/null" : ""));
        harness::RunOptions opts;
        if (!env.empty()) opts.env = {env};
        opts.stdinNull = stdinNull;
        const auto r = RunVendrel({"-sendpswd", "127.0.0.2"}, opts);  // stdin is not a terminal
        EXPECT_EQ(r.out.rfind(kBanner + start, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << "nobody is asked for the value";
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_LT(r.seconds, quick + 1.5) << "it waited";
    }
    platform::SleepMs(50);
    sim.Stop();
    EXPECT_TRUE(Received(sim).empty());
    for (auto& e : sim.Log()) EXPECT_NE(e.kind, "tcp-accept");
}

// --access-value-stdin: one line of standard input, in place of the variable (given here a
// wrong value) and the prompt. A line that is missing, empty, malformed, longer than the
// parser takes, or holds a NUL or another control byte is refused before anything is sent (a
// NUL never cuts the line to the value before it), and so is the option with another mode.
TEST_F(VendrelTcp, TheAccessValueFromStandardInput) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"}, {kSimValue});
    const std::string none =
        "ERROR! --access-value-stdin: standard input holds no access value: give one line, 0x and "
        "1 to 8 hex digits, or a decimal number up to 4294967295\n";
    const std::string malformed =
        "ERROR! The access value on standard input is malformed: give it as 0x and 1 to 8 hex "
        "digits, or a decimal number up to 4294967295\n";
    struct Case {
        std::string stdinText;
        bool stdinNull;
        std::string after;  // the output after the banner
    };
    const Case cases[] = {
        {"0x1A030201\n", false, "Password has been sent\n"},
        {"0x1A030201", false, "Password has been sent\n"},  // no line end
        {"0x1A030201\r\nmore\n", false, "Password has been sent\n"},
        {"", false, none},
        {"", true, none},  // the null device
        {"\n0x1A030201\n", false, none},
        {"0x1A0302011\n", false, malformed},
        {std::string(300, '0') + "1\n", false, malformed},
        {std::string("0x1A03\0"
                     "0201\n",
                     12),
         false, malformed},                                         // was sent as 0x00001A03
        {std::string("0x1A030201\0junk\n", 16), false, malformed},  // was sent as 0x1A030201
        {std::string("\0\n", 2), false, malformed},
        {"0x1A03\x01"
         "0201\n",
         false, malformed},
        {"0x1A030201\t\n", false, malformed},
        {"0x1A030201\x7F\n", false, malformed},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stdinText.substr(0, 20));
        harness::RunOptions opts;
        opts.env = {"VENDREL_ACCESS_VALUE=42"};
        opts.stdinText = c.stdinText;
        opts.stdinNull = c.stdinNull;
        const auto r = RunVendrel({"--access-value-stdin", "-sendpswd", "127.0.0.2"}, opts);
        EXPECT_EQ(r.out, kBanner + c.after);
        const bool ok = c.after == "Password has been sent\n";
        EXPECT_EQ(r.exitCode, ok ? 0 : 255);
        sent += ok;
    }
    harness::RunOptions opts;
    opts.stdinText = "0x1A030201\n";
    const auto other = RunVendrel({"--access-value-stdin", "-setcan", "500"}, opts);
    EXPECT_EQ(other.out, kBanner +
                             "ERROR! --access-value-stdin gives the access value of -sendpswd, "
                             "and this run sends none\n");
    EXPECT_EQ(other.exitCode, 255);
    sim.Stop();
    // Each value taken from standard input was the right one; nothing else reached the gateway.
    EXPECT_EQ(Outcomes(sim), std::vector<std::string>(sent, "accepted"));
    EXPECT_TRUE(sim.Log("request").empty()) << "the refused -setcan broadcast nothing";
}

// A dry run sends no password, so it needs no access value and asks for none.
TEST_F(VendrelTcp, ADryRunNeedsNoAccessValue) {
    harness::RunOptions opts;
    opts.stdinNull = true;
    const auto r = RunVendrel({"--dry-run", "-sendpswd", "127.0.0.2"}, opts);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("** ** ** **"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(VendrelTcp, RejectedCommandLines) {
    harness::RunOptions opts;
    opts.env = {kValue};
    for (auto words : std::vector<std::vector<std::string>>{{"-sendpswd"},
                                                            {"-sendpswd", "1.2.3.4", "x"},
                                                            {"x", "-sendpswd"},
                                                            {"-sendpswd", "1.2.3"}}) {
        const auto r = RunVendrel(words, opts);
        EXPECT_EQ(r.out, kBanner + "ERROR! Wrong parameter format\n");
        EXPECT_EQ(r.exitCode, 255);
    }
    // Read whole, yet no one host's: refused with the described line alone on standard output,
    // and standard error says why (it said nothing).
    const std::pair<std::string, std::string> notOneHost[] = {
        {"224.0.0.1", "a multicast one"},
        {"239.255.255.250", "a multicast one"},
        {"0.0.0.0", "it names this host or its network"},
        {"0.1.2.3", "it names this host or its network"},
        {"240.0.0.1", "a reserved one"},
        {"255.255.255.255", "the limited broadcast"},
    };
    for (const auto& [address, why] : notOneHost) {
        const auto r = RunVendrel({"-sendpswd", address}, opts);
        EXPECT_EQ(r.out, kBanner + "ERROR! Wrong parameter format\n");
        EXPECT_EQ(r.err, "vendrel: -sendpswd " + address + " is no unicast address (" + why +
                             "): no TCP connection can be made to it\n");
        EXPECT_EQ(r.exitCode, 255);
    }
    // An option that ends the scan earlier wins.
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "50"}, {kSimValue});
    const auto r = RunVendrel({"-reset", "-sendpswd", "127.0.0.2"}, opts);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Password"), std::string::npos);
}

}  // namespace
