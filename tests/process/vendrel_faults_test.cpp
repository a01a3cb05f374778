// The utility against hostile peers, bad plumbing and interruptions, each case in a private
// network namespace: it configures only a device that names one host, its password run ends
// within its bound and never loses the password silently, and whatever ends it leaves the
// terminal as it was found.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"
#include "tests/process/pty_driver.h"
#include "vendrel/version.h"

namespace {

using harness::Bytes;
using harness::kBanner;
using harness::kDiscovery;
using harness::RunVendrel;

const std::string kGateway = "127.0.0.2";
const platform::Ipv4 kGatewayAddress{{127, 0, 0, 2}};
constexpr std::uint16_t kPasswordPort = 50023;
const std::string kValue = "VENDREL_ACCESS_VALUE=7";
// The password message 10 00 00 07 00 00 00 in its frame: nothing in it needs stuffing.
const Bytes kPasswordFrame = {0x01, 0x10, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03};

Bytes Received(const harness::Sim& sim) {
    Bytes all;
    for (auto& e : sim.Captured()) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

std::string SocketErrorLine(int code) {
    return "Can't connect to remote tcp socket. Error code = " + std::to_string(code) + "\n";
}

// What only a POSIX program shows: its signals, its descriptors, its terminal modes. Under
// wine these belong to wine, not to the utility.
#define SKIP_FOR_A_WINDOWS_PROGRAM()                                                   \
    if (harness::UtilityIsWindowsProgram())                                            \
    GTEST_SKIP() << "POSIX signals, descriptors and terminals; the Windows program's " \
                    "console is wine's"

class VendrelFaults : public harness::NamespaceTest {};
// The cases that only a POSIX program can show; the wine lane leaves them out.
class VendrelPosixFaults : public VendrelFaults {};
HARNESS_SUITE_LABEL(VendrelPosixFaults, "posix");

// ---- Replies that name no one host -------------------------------------------------------

struct ReplyCase {
    std::string address;
    bool configured;
};

class ReplyAddresses : public VendrelFaults, public ::testing::WithParamInterface<ReplyCase> {};

// A gateway that names this network, a multicast group or a reserved address (the limited
// broadcast among them) is passed over like a reply that is no answer: the run goes on waiting
// and sends its command nowhere. Loopback names one host.
TEST_P(ReplyAddresses, OnlyAUnicastAddressIsConfigured) {
    const ReplyCase& c = GetParam();
    harness::Sim sim({"--address", c.address, "--delay-ms", "0"});
    harness::RunOptions opts;
    // Long enough for several answers, wine's start included.
    opts.timeoutMs = harness::UtilityIsWindowsProgram() ? 6000 : 2500;
    const auto r = RunVendrel({"-setcan", "500"}, opts);
    sim.Stop();
    const auto requests = sim.Log("request");
    ASSERT_FALSE(requests.empty());
    if (c.configured) {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kBanner + kDiscovery + "        Connect to " + c.address +
                             "\n        and update its CAN baud rate");
        EXPECT_EQ(requests.back().to, c.address);
        EXPECT_EQ(requests.back().bytes.at(0), 0xA4);
        return;
    }
    EXPECT_TRUE(r.timedOut) << r.out;
    EXPECT_EQ(r.out, kBanner + kDiscovery);
    EXPECT_GE(sim.Log("reply").size(), 2u) << "the gateway did not answer: nothing was shown";
    for (auto& q : requests) {
        EXPECT_EQ(q.to, "255.255.255.255") << q.raw;
        EXPECT_EQ(q.bytes.at(0), 0xAA) << q.raw;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReplyAddresses,
    ::testing::Values(ReplyCase{"127.0.0.3", true}, ReplyCase{"0.0.0.0", false},
                      ReplyCase{"224.0.0.1", false}, ReplyCase{"239.255.255.250", false},
                      ReplyCase{"240.0.0.1", false}, ReplyCase{"255.255.255.255", false}));

// ---- Peers of the password run ----------------------------------------------------------------

// The gateway's TCP port, held by the test itself.
class PasswordPort {
  public:
    explicit PasswordPort(int backlog) {
        EXPECT_EQ(platform::StartSocketLibrary(), 0);
        listener.Reset(platform::OpenTcpSocket());
        EXPECT_TRUE(platform::SetReuseAddress(listener.Get()));
        EXPECT_TRUE(platform::Bind(listener.Get(), kGatewayAddress, kPasswordPort));
        EXPECT_TRUE(platform::Listen(listener.Get(), backlog));
    }
    platform::Socket Get() const { return listener.Get(); }

  private:
    platform::UniqueSocket listener;
};

// A gateway whose accept queue is full: its SYNs are dropped, and a blocking connect waits for
// minutes. The run still ends within 10 s, with the timeout's code and, the password not
// sent, exit -1.
TEST_F(VendrelFaults, AFullAcceptQueueEndsThePasswordRunWithinItsBound) {
    PasswordPort port(1);
    // Nobody accepts: connections queue until one can no longer be taken in.
    std::vector<platform::UniqueSocket> idle;
    bool full = false;
    for (int k = 0; k < 16 && !full; ++k) {
        idle.emplace_back(platform::OpenTcpSocket());
        full = !platform::ConnectWithin(idle.back().Get(), kGatewayAddress, kPasswordPort, 200);
    }
    ASSERT_TRUE(full) << "the accept queue never filled";

    harness::RunOptions opts;
    opts.env = {kValue};
    opts.timeoutMs = 30000;
    const auto r = RunVendrel({"-sendpswd", kGateway}, opts);
    const int timedOut = harness::UtilityIsWindowsProgram() ? 10060 : ETIMEDOUT;
    EXPECT_EQ(r.out, kBanner + SocketErrorLine(timedOut));
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(r.seconds, 10.0);
}

// A peer that half-closes right after accepting: it reads on, so the password must reach it.
// The link used to take the end of the stream for a lost connection and, when that came
// first, sent nothing and printed nothing: here about one run in 80, so 300 runs, many at
// once, show it almost always. (The link's own test shows it every time; under wine, where
// each run is a heavier process, fewer runs go.)
TEST_F(VendrelFaults, APeerThatHalfClosesAtOnceStillGetsThePassword) {
    const bool wine = harness::UtilityIsWindowsProgram();
    const int total = wine ? 40 : 300;
    const int atOnce = wine ? 10 : 50;
    PasswordPort port(atOnce * 2);
    std::atomic<bool> stop{false};
    // One thread half-closes each connection the moment it is accepted; another reads them.
    std::mutex lock;
    std::vector<platform::UniqueSocket> accepted;
    std::thread acceptor([&] {
        while (!stop.load()) {
            if (!platform::WaitReadable(port.Get(), 50)) continue;
            platform::UniqueSocket conn(platform::Accept(port.Get(), nullptr));
            platform::ShutdownSending(conn.Get());
            std::lock_guard<std::mutex> hold(lock);
            accepted.push_back(std::move(conn));
        }
    });
    harness::RunOptions opts;
    opts.env = {kValue};
    opts.timeoutMs = 20000;
    std::vector<harness::Result> results(static_cast<std::size_t>(total));
    for (int first = 0; first < total; first += atOnce) {
        std::vector<std::thread> batch;
        for (int k = first; k < first + atOnce; ++k)
            batch.emplace_back([&, k] { results[k] = RunVendrel({"-sendpswd", kGateway}, opts); });
        for (auto& t : batch) t.join();
    }
    stop.store(true);
    acceptor.join();
    std::vector<Bytes> received;
    for (auto& conn : accepted) {
        // Each run has ended: its frame, if any, is there to read, then the end of the stream.
        Bytes got;
        std::uint8_t buf[64];
        for (int n; (n = platform::Receive(conn.Get(), buf, sizeof buf)) > 0;)
            got.insert(got.end(), buf, buf + n);
        received.push_back(got);
    }
    for (int k = 0; k < total; ++k) {
        EXPECT_EQ(results[k].out, kBanner + "Password has been sent\n") << "run " << k;
        EXPECT_EQ(results[k].exitCode, 0) << "run " << k;
    }
    ASSERT_EQ(received.size(), static_cast<std::size_t>(total));
    for (auto& got : received) EXPECT_EQ(got, kPasswordFrame);
}

// ---- Interruptions at a terminal --------------------------------------------------------------

struct Interruption {
    std::string name;
    int signal;
    bool typed;  // Ctrl+C at the terminal, or the signal sent to the process
};

class Interruptions : public VendrelFaults, public ::testing::WithParamInterface<Interruption> {};
HARNESS_SUITE_LABEL(Interruptions, "posix");

// However the prompt is left, echo is back on, and the process ends as the signal would end it.
TEST_P(Interruptions, AtTheAccessValuePromptLeaveEchoOn) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    const Interruption& c = GetParam();
    harness::TerminalProcess run({harness::UtilityPath(), "-sendpswd", kGateway},
                                 {"VENDREL_ACCESS_VALUE"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText("Access value: ", 10000));
    // The prompt has turned echo off once it reads; the value is never shown.
    ASSERT_TRUE(harness::WaitFor([&] { return !run.EchoIsOn(); }, 2000));
    // ThreadSanitizer's runtime may hold back a signal that comes just before a blocking read
    // and never hand it on: as a user would, interrupt again after a second.
    for (int k = 0; k < 5 && !run.Ended(k == 0 ? 0 : 1000); ++k)
        c.typed ? run.Type("\x03") : run.Signal(c.signal);
    const auto r = run.Wait(10000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, c.signal) << r.out;
    EXPECT_TRUE(run.EchoIsOn()) << "the next command would be typed blind";
}

INSTANTIATE_TEST_SUITE_P(Ways, Interruptions,
                         ::testing::Values(Interruption{"CtrlC", SIGINT, true},
                                           Interruption{"SIGTERM", SIGTERM, false},
                                           Interruption{"SIGHUP", SIGHUP, false}),
                         [](const auto& info) { return info.param.name; });

// The prompt and the variable judge a value alike, however long it is typed: a line longer than
// the prompt reads, or one with a control byte in it, is refused whole, never cut to a shorter
// value that would be sent.
TEST_F(VendrelFaults, ATypedValueIsJudgedAsTheVariableIs) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway}, {"VENDREL_SIM_ACCESS_VALUE=7"});
    const std::string refused =
        "ERROR! The access value must be 0x and 1 to 8 hex digits, or a decimal number up to "
        "4294967295";  // the terminal ends it with "\r\n"
    struct Case {
        std::string value;
        bool sent;
    };
    const Case cases[] = {
        {std::string(62, '0') + "7", true},            // the longest text taken
        {std::string(63, '0') + "7", false},           // one more: the prompt reads it, refuses it
        {std::string(64, '0') + "4294967296", false},  // past what the prompt reads: not cut to 0
        {std::string(300, '0') + "7", false},          // far past it
        {"7\x01", false},                              // a control byte: never cut to 7
        {"\x02"
         "7",
         false},
    };
    std::size_t passwords = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.size());
        harness::TerminalProcess run({harness::UtilityPath(), "-sendpswd", kGateway},
                                     {"VENDREL_ACCESS_VALUE"});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitForText("Access value: ", 10000));
        for (int k = 0; k < 1000 && run.EchoIsOn(); ++k) platform::SleepMs(2);
        // Canonical input holds 4095 bytes a line: the longest case stays below.
        run.Type(c.value + "\r");
        const auto typed = run.Wait(10000);
        harness::RunOptions byVariable;
        byVariable.env = {"VENDREL_ACCESS_VALUE=" + c.value};
        const auto given = RunVendrel({"-sendpswd", kGateway}, byVariable);
        EXPECT_FALSE(typed.timedOut);
        EXPECT_EQ(typed.exitCode, c.sent ? 0 : 255) << typed.out;
        EXPECT_EQ(given.exitCode, typed.exitCode) << given.out;
        EXPECT_EQ(typed.out.find("Password has been sent") != std::string::npos, c.sent)
            << typed.out;
        if (!c.sent) {
            EXPECT_NE(typed.out.find(refused), std::string::npos) << typed.out;
            EXPECT_EQ(given.out.find("Password has been sent"), std::string::npos) << given.out;
        }
        EXPECT_EQ(typed.out.find(c.value), std::string::npos) << "the value was echoed";
        passwords += c.sent ? 2 : 0;
    }
    sim.Stop();
    EXPECT_EQ(sim.Log("password").size(), passwords) << "only the values taken reach the gateway";
}

// At a terminal, a dry run of -sendpswd asks for no value, and --access-value-stdin refuses to
// read the terminal as though it were a pipe: neither prompts, neither waits for typing.
TEST_F(VendrelFaults, AtATerminalNeitherADryRunNorTheStdinOptionPrompts) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    struct Case {
        std::string word;
        int exitCode;
        std::string shown;
    };
    const Case cases[] = {
        {"--dry-run", 0, "** ** ** **"},
        {"--access-value-stdin", 255,
         "ERROR! --access-value-stdin reads the access value from a pipe or a file, and standard "
         "input is a terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        harness::TerminalProcess run({harness::UtilityPath(), c.word, "-sendpswd", kGateway},
                                     {"VENDREL_ACCESS_VALUE"});
        ASSERT_TRUE(run.Started());
        const auto r = run.Wait(10000);
        EXPECT_FALSE(r.timedOut) << "it waited for typing: " << r.out;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Access value: "), std::string::npos) << r.out;
    }
}

// Ctrl+C while the wait's status line is shown erases it, as the completion would.
TEST_F(VendrelPosixFaults, CtrlCClearsTheStatusLine) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::TerminalProcess run({harness::UtilityPath(), "-reset"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText("requests sent", 10000));
    for (int k = 0; k < 5 && !run.Ended(k == 0 ? 0 : 1000); ++k) run.Type("\x03");
    const auto r = run.Wait(10000);
    EXPECT_EQ(r.termSignal, SIGINT);
    ASSERT_NE(r.out.rfind("\rWaiting for a gateway: "), std::string::npos) << r.out;
    // The last thing written blanks the line from its start and returns there: "\r", at least
    // 40 blanks, "\r".
    ASSERT_GE(r.out.size(), 2u);
    ASSERT_EQ(r.out.back(), '\r') << r.out;
    const auto start = r.out.find_last_not_of(' ', r.out.size() - 2);
    ASSERT_NE(start, std::string::npos) << r.out;
    EXPECT_EQ(r.out[start], '\r') << r.out;
    EXPECT_GE(r.out.size() - 2 - start, 40u) << r.out;
}

// A note written while the status line is shown goes on a line of its own: the status line is
// erased first and drawn again below it, and on a narrow terminal it is cut to fit, so that it
// never wraps into a line that the next redraw leaves behind.
TEST_F(VendrelPosixFaults, TheStatusLineMakesWayForNotesAndFitsTheTerminal) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway, "--delay-ms", "300"});
    harness::RunOptions opts;
    opts.stderrTerminal = true;
    const auto r = harness::Run({"/bin/sh", "-c",
                                 "stty cols 30 0<&2 && exec \"$0\" --timeout 2 --target "
                                 "127.0.0.9 -setcan 500",
                                 harness::UtilityPath()},
                                opts);
    sim.Stop();
    EXPECT_EQ(r.exitCode, 255);
    const std::string note = "vendrel: passed over gateway 127.0.0.2: it is not the --target";
    const std::size_t at = r.err.find(note);
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_NE(r.err.rfind("\rWaiting for a gateway", at), std::string::npos) << r.err;
    // Right before the note: "\r", blanks, "\r".
    ASSERT_GT(at, 2u);
    EXPECT_EQ(r.err[at - 1], '\r') << r.err;
    const std::size_t blanks = r.err.find_last_not_of(' ', at - 2);
    ASSERT_NE(blanks, std::string::npos);
    EXPECT_EQ(r.err[blanks], '\r') << r.err;
    EXPECT_NE(r.err.find("\rWaiting for a gateway", at), std::string::npos)
        << "drawn again after the note: " << r.err;
    // Every drawing of the line, blanks included, leaves the last column free.
    for (std::size_t p = r.err.find("\rWaiting"); p != std::string::npos;
         p = r.err.find("\rWaiting", p + 1)) {
        const std::size_t end = r.err.find_first_of("\r\n", p + 1);
        EXPECT_LE((end == std::string::npos ? r.err.size() : end) - p - 1, 29u) << r.err;
    }
}

// ---- Plumbing ---------------------------------------------------------------------------------

// Standard output as the shell would set it up: closed (`>&-`), or a pipe whose reader goes
// away after `readerTakes` bytes (`| head -c N`; 0: before the run starts). The descriptors in
// `closed` are closed as well; standard input is the null device otherwise.
struct Plumbing {
    std::vector<int> closed;
    int readerTakes = -1;  // -1: no pipe
};

harness::Result RunPlumbed(const std::vector<std::string>& words, const Plumbing& how,
                           const std::vector<std::string>& env) {
    harness::Result r;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(err, O_CLOEXEC) != 0 || (how.readerTakes >= 0 && pipe2(out, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return r;
    }
    harness::FileActions actions;
    actions.Open(0, "/dev/null", O_RDONLY);
    if (out[1] >= 0) actions.Dup(out[1], 1);
    actions.Dup(err[1], 2);
    for (int fd : how.closed) actions.Close(fd);
    std::vector<std::string> argv = words;
    argv.insert(argv.begin(), harness::UtilityPath());
    if (how.readerTakes == 0) close(out[0]), out[0] = -1;
    std::string why;
    const pid_t pid = harness::Spawn(argv, env, actions, &why);
    close(err[1]);
    if (out[1] >= 0) close(out[1]);
    if (pid < 0) {
        ADD_FAILURE() << why;
        close(err[0]);
        if (out[0] >= 0) close(out[0]);
        return r;
    }
    int taken = 0;
    int status = 0;
    // Standard error is read to its end and standard output up to what the reader takes.
    const bool ended = harness::WaitFor(
        [&] {
            if (harness::Reaped(pid, &status)) return true;
            pollfd p[2] = {{err[0], POLLIN, 0}, {out[0], POLLIN, 0}};
            if (poll(p, 2, 10) <= 0) return false;
            char buf[256];
            if (p[0].revents) {
                const ssize_t n = read(err[0], buf, sizeof buf);
                if (n > 0) r.err.append(buf, static_cast<std::size_t>(n));
            }
            if (out[0] >= 0 && p[1].revents) {
                const ssize_t n =
                    read(out[0], buf, static_cast<std::size_t>(how.readerTakes - taken));
                if (n > 0)
                    r.out.append(buf, static_cast<std::size_t>(n)), taken += static_cast<int>(n);
                if (n <= 0 || taken >= how.readerTakes) close(out[0]), out[0] = -1;
            }
            return false;
        },
        20000);
    if (!ended) {
        status = harness::KillAndReap(pid);
        r.timedOut = true;
    }
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    const harness::Ending e = harness::Decode(status);
    r.exitCode = e.exitCode;
    r.termSignal = e.termSignal;
    return r;
}

class Plumbings : public VendrelFaults, public ::testing::WithParamInterface<Plumbing> {};
HARNESS_SUITE_LABEL(Plumbings, "posix");

// A reader of standard output that goes away early costs nothing but the output: the run goes
// on and configures the gateway.
TEST_P(Plumbings, AReaderThatGoesAwayEarlyCostsOnlyTheOutput) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway, "--delay-ms", "50"});
    const auto r = RunPlumbed({"-setcan", "500"}, GetParam(), {});
    sim.Stop();
    EXPECT_EQ(r.termSignal, 0) << "killed by signal " << r.termSignal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner.substr(0, static_cast<std::size_t>(GetParam().readerTakes)));
    EXPECT_EQ(r.err, "");
    const auto requests = sim.Log("request");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().to, kGateway);
    EXPECT_EQ(requests.back().bytes.at(0), 0xA4);
}

INSTANTIATE_TEST_SUITE_P(Readers, Plumbings, ::testing::Values(Plumbing{{}, 0}, Plumbing{{}, 10}));

class ClosedDescriptors : public VendrelFaults,
                          public ::testing::WithParamInterface<std::vector<int>> {};
HARNESS_SUITE_LABEL(ClosedDescriptors, "posix");

// Closed standard descriptors get the null device: the link's socket cannot take number 1,
// and "Password has been sent\n" can never go into the connection.
TEST_P(ClosedDescriptors, NothingButTheFrameGoesToTheGateway) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway}, {"VENDREL_SIM_ACCESS_VALUE=7"});
    const auto r = RunPlumbed({"-sendpswd", kGateway}, Plumbing{GetParam(), -1}, {kValue});
    sim.Stop();
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Received(sim), kPasswordFrame);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptors,
                         ::testing::Values(std::vector<int>{1}, std::vector<int>{1, 2}));

// Twice the memory and swap of this machine, in KiB: more than one mapping may ever take.
long long MoreThanTheMachineHolds() {
    std::istringstream info(harness::ReadFile("/proc/meminfo"));
    long long total = 0;
    for (std::string key; info >> key;) {
        long long kib = 0;
        info >> kib;
        if (key == "MemTotal:" || key == "SwapTotal:") total += kib;
        info.ignore(64, '\n');
    }
    return 2 * total;
}

// A listener thread that cannot start prints its own line, newline included, and nothing more.
TEST_F(VendrelPosixFaults, AFailedListenerThreadGetsNoEmptyLine) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    if (harness::ReadFile("/proc/sys/vm/overcommit_memory").rfind('1', 0) == 0)
        GTEST_SKIP() << "memory is overcommitted without a limit: every thread stack can be had";
    // A default thread stack larger than the machine holds cannot be mapped. (Not far larger:
    // a sanitizer's fixed memory layout no longer fits beside a stack limit of terabytes.)
    const std::string limit = std::to_string(MoreThanTheMachineHolds());
    const auto r = harness::Run(
        {"/bin/sh", "-c", "ulimit -s " + limit + " && exec \"$0\" -reset", harness::UtilityPath()});
    EXPECT_EQ(r.out, kBanner + kDiscovery + "Error Creating Thread in UDPs::UDPs\n") << r.err;
    EXPECT_EQ(r.exitCode, 255);
}

}  // namespace
