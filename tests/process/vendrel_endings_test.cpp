// How a run ends when it cannot do what it was asked, in a private network namespace each: a last
// send that failed ends it with -1 and an `error`; a stop signal at any phase of a --json run
// still leaves one report naming the signal, then ends the process as the signal would; and a
// report that cannot be written ends it with -1 and a line on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;
using nlohmann::json;

const std::string kGateway = "127.0.0.2";
const std::string kValue = "VENDREL_ACCESS_VALUE=7";
const std::string kSimValue = "VENDREL_SIM_ACCESS_VALUE=7";
const std::string kReportLost = "ERROR! The JSON report could not be written to standard output\n";

#define SKIP_FOR_A_WINDOWS_PROGRAM()                                                   \
    if (harness::UtilityIsWindowsProgram())                                            \
    GTEST_SKIP() << "POSIX signals and descriptors; under wine these belong to wine, " \
                    "not to the utility"

class VendrelEndings : public harness::NamespaceTest {};

// ---- A last send that failed -------------------------------------------------------------------

// The gateway names the broadcast address of the loopback network: the command to it, sent
// without leave to broadcast, is refused by the system. Nobody listens for the password: it
// cannot be sent either. The described lines stay; the run ends with -1 and, with --json, an
// `error` that says why.
TEST_F(VendrelEndings, AFailedLastSendEndsTheRunAsAFailure) {
    const int refused = harness::UtilityIsWindowsProgram() ? 10013 : EACCES;
    const std::string sendLine =
        "Can't send message in func UDPs::SendBroadcastRequest. ErrNo=" + std::to_string(refused);
    const std::string connectLine =
        "Can't connect to remote tcp socket. Error code = " +
        std::to_string(harness::UtilitySocketErrors().connectionRefused);
    struct Case {
        std::vector<std::string> words;
        bool answering;     // a gateway answers, naming 127.255.255.255
        std::string out;    // the whole output; with --json, empty
        std::string error;  // the report's `error`
        std::string code;   // its `error_code`
    };
    const Case cases[] = {
        {{"-setcan", "500"},
         true,
         kBanner + kDiscovery +
             "        Connect to 127.255.255.255\n        and update its CAN baud rate" + sendLine +
             "\n",
         "",
         ""},
        {{"--json", "-setcan", "500"}, true, "", sendLine, "send"},
        {{"--json", "-sendpswd", kGateway}, false, "", connectLine, "connect"},
    };
    harness::RunOptions opts;
    opts.env = {kValue};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[c.words.size() - 2]);
        std::unique_ptr<harness::Sim> sim;
        if (c.answering)
            sim = std::make_unique<harness::Sim>(
                std::vector<std::string>{"--address", "127.255.255.255", "--delay-ms", "0"});
        const auto r = harness::RunVendrel(c.words, opts);
        EXPECT_EQ(r.exitCode, 255);
        if (c.error.empty()) {
            EXPECT_EQ(r.out, c.out);
            continue;
        }
        ASSERT_TRUE(json::accept(r.out)) << r.out;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["sent"], false);
        EXPECT_EQ(j["error"], c.error);
        EXPECT_EQ(j["error_code"], c.code);
        EXPECT_EQ(j["exit"], -1);
    }
}

// ---- A process under test with its standard output as the test makes it ------------------------

// What becomes of the utility's standard output.
enum class Stdout { Pipe, Closed, FullPipe, FullFifo };

// The utility with standard input the null device, standard error a pipe the test reads, and
// standard output as asked: a pipe read to its end, closed (`>&-`), a non-blocking pipe
// filled to the brim that nobody reads, or a FIFO filled so that nobody reads, which the
// utility writes to as blocking.
class Piped {
  public:
    Piped(const std::vector<std::string>& words, Stdout how,
          const std::vector<std::string>& env = {}) {
        int out[2] = {-1, -1};
        if (pipe2(err, O_CLOEXEC) != 0 ||
            (how != Stdout::Closed && how != Stdout::FullFifo && pipe2(out, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        if (how == Stdout::FullFifo) {
            fifoDir = std::make_unique<harness::TempDir>();
            const std::string path = fifoDir->File("out");
            out[0] = mkfifo(path.c_str(), 0600) == 0
                         ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                         : -1;
            out[1] = out[0] >= 0 ? open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            if (out[1] < 0) {
                ADD_FAILURE() << "fifo: " << std::strerror(errno);
                return;
            }
        }
        if (how == Stdout::FullPipe || how == Stdout::FullFifo) {
            fcntl(out[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (write(out[1], block.data(), block.size()) > 0) {
            }
            // A FIFO's writer blocks, as a shell's redirection hands it over.
            if (how == Stdout::FullFifo) fcntl(out[1], F_SETFL, 0);
        }
        harness::FileActions fa;
        fa.Open(0, "/dev/null", O_RDONLY);
        if (how == Stdout::Closed) {
            fa.Close(1);
        } else {
            fa.Dup(out[1], 1);
        }
        fa.Dup(err[1], 2);
        std::vector<std::string> argv = words;
        argv.insert(argv.begin(), harness::UtilityPath());
        std::string why;
        pid = harness::Spawn(argv, env, fa, &why);
        close(err[1]);
        if (out[1] >= 0) close(out[1]);
        // A full pipe keeps its reader open and unread, as a stalled consumer would.
        if (how == Stdout::FullPipe || how == Stdout::FullFifo) {
            stalled = out[0];
        } else {
            reader = out[0];
        }
        if (pid < 0) ADD_FAILURE() << why;
    }
    ~Piped() {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {err[0], reader, stalled})
            if (fd >= 0) close(fd);
    }
    Piped(const Piped&) = delete;
    Piped& operator=(const Piped&) = delete;

    // Reads until standard output or error holds `text`, or `timeoutMs` pass.
    bool WaitForText(const std::string& text, int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto seen = [&] {
            return r.err.find(text) != std::string::npos || r.out.find(text) != std::string::npos;
        };
        while (!seen() && Clock::now() < until && !reaped) Read(10);
        return seen();
    }
    void Signal(int sig) { kill(pid, sig); }
    harness::Result Wait(int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!reaped && Clock::now() < until) Read(10);
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            reaped = true;
            r.timedOut = true;
        }
        for (int k = 0; k < 20 && (err[0] >= 0 || reader >= 0); ++k) Read(10);
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
        return r;
    }

  private:
    using Clock = std::chrono::steady_clock;
    void Read(int ms) {
        if (!reaped && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        pollfd p[2] = {{err[0], POLLIN, 0}, {reader, POLLIN, 0}};
        if (poll(p, 2, ms) <= 0) return;
        char buf[4096];
        for (int k = 0; k < 2; ++k) {
            if (p[k].fd < 0 || p[k].revents == 0) continue;
            const ssize_t n = read(p[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? r.err : r.out).append(buf, static_cast<std::size_t>(n));
            } else {
                close(p[k].fd);
                (k == 0 ? err[0] : reader) = -1;
            }
        }
    }

    std::unique_ptr<harness::TempDir> fifoDir;
    pid_t pid = -1;
    int err[2] = {-1, -1};
    int reader = -1, stalled = -1;
    bool reaped = false;
    int status = 0;
    harness::Result r;
};

// ---- Stop signals at each phase of a --json run -------------------------------------------------

struct Phase {
    std::string name;
    std::vector<std::string> words;
    std::string reached;  // on standard error once the phase has begun
    bool answering;       // a gateway answers
    // What the report holds.
    std::string gateway;  // empty: null
    bool sent;
    std::size_t gateways;
};

const Phase kPhases[] = {
    {"Wait", {"--json", "-setcan", "500"}, "Please reboot device\n", false, "", false, 0},
    {"List",
     {"--json", "--list", "--timeout", "60"},
     "127.0.0.2        from 127.0.0.1",
     true,
     "",
     false,
     1},
    {"ReloadPause", {"--json", "-reload"}, "IP = 127.0.0.2", true, "127.0.0.2", false, 1},
    {"PasswordPause",
     {"--json", "-sendpswd", kGateway},
     "Password has been sent\n",
     true,
     "127.0.0.2",
     true,
     0},
};

struct StopSignal {
    std::string name;
    int number;
};

class Interrupted : public VendrelEndings,
                    public ::testing::WithParamInterface<std::tuple<Phase, StopSignal>> {};

TEST_P(Interrupted, AJsonRunLeavesItsReportAndEndsAsTheSignalWould) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    const auto& [phase, stop] = GetParam();
    std::unique_ptr<harness::Sim> sim;
    if (phase.answering)
        sim = std::make_unique<harness::Sim>(
            std::vector<std::string>{"--address", kGateway, "--delay-ms", "0"},
            std::vector<std::string>{kSimValue});
    harness::FakeOpener opener;
    Piped run(phase.words, Stdout::Pipe, {kValue, opener.PathEnv()});
    ASSERT_TRUE(run.WaitForText(phase.reached, 10000));
    // Longer than the half second after which the report kept for an interruption is renewed
    // (a list's gateway is in it then, however slowly it was heard); the pauses last two seconds.
    platform::SleepMs(600);
    run.Signal(stop.number);
    const auto r = run.Wait(10000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, stop.number) << "exit " << r.exitCode << "; " << r.err;
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    ASSERT_TRUE(json::accept(r.out)) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["error"], "Interrupted by " + stop.name);
    EXPECT_EQ(j["error_code"], "interrupted");
    EXPECT_TRUE(j["exit"].is_null());
    EXPECT_EQ(j["sent"], phase.sent);
    if (phase.gateway.empty()) {
        EXPECT_TRUE(j["gateway"].is_null()) << r.out;
    } else {
        EXPECT_EQ(j["gateway"], phase.gateway);
    }
    ASSERT_TRUE(j["gateways"].is_array());
    EXPECT_EQ(j["gateways"].size(), phase.gateways) << r.out;
    if (phase.name == "List") {
        // The list as far as it got goes where the run's text goes: standard error, with --json.
        EXPECT_NE(r.err.find("127.0.0.2        from 127.0.0.1"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, Interrupted,
                         ::testing::Combine(::testing::ValuesIn(kPhases),
                                            ::testing::Values(StopSignal{"SIGINT", SIGINT},
                                                              StopSignal{"SIGTERM", SIGTERM},
                                                              StopSignal{"SIGHUP", SIGHUP})),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

// Signalled in the pause after the page step, a -reload run's report says the page it opened
// (it said "url":null and "page_opened":false).
TEST_F(VendrelEndings, AnInterruptedReloadTellsThePageItOpened) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0"});
    harness::FakeOpener opener;
    Piped run({"--json", "-reload"}, Stdout::Pipe, {opener.PathEnv()});
    ASSERT_TRUE(harness::WaitFor([&] { return !opener.Urls().empty(); }, 10000));
    // The opener has ended by now; the pause after it lasts two seconds.
    platform::SleepMs(300);
    run.Signal(SIGTERM);
    const auto r = run.Wait(10000);
    EXPECT_EQ(r.termSignal, SIGTERM) << r.err;
    ASSERT_TRUE(json::accept(r.out)) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["error_code"], "interrupted");
    EXPECT_EQ(j["gateway"], kGateway);
    EXPECT_EQ(j["url"], "http://" + kGateway);
    EXPECT_EQ(j["page_opened"], true);
}

// Without --json, an interrupted list still prints the gateways it has seen, on standard output.
TEST_F(VendrelEndings, AnInterruptedListPrintsWhatItHasSeen) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0"});
    Piped run({"--list", "--timeout", "60"}, Stdout::Pipe);
    ASSERT_TRUE(run.WaitForText(kDiscovery, 10000));
    platform::SleepMs(400);
    run.Signal(SIGINT);
    const auto r = run.Wait(10000);
    EXPECT_EQ(r.termSignal, SIGINT);
    ASSERT_EQ(r.out.rfind(kBanner + kDiscovery, 0), 0u) << r.out;
    const std::string lines = r.out.substr(kBanner.size() + kDiscovery.size());
    EXPECT_EQ(lines.rfind("127.0.0.2        from 127.0.0.1", 0), 0u) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// ---- A report that cannot be written -----------------------------------------------------------

// Standard output closed from the start, or a pipe or FIFO that stays full: the report cannot
// go out, whether the run ends by itself or by a signal. The run says so and ends with -1 (a
// FIFO written as blocking hung in the write for ever, a signal in it too).
TEST_F(VendrelEndings, AReportThatCannotBeWrittenEndsTheRunWithMinusOne) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    struct Case {
        Stdout how;
        std::vector<std::string> words;
        bool interrupted;
    };
    const Case cases[] = {
        {Stdout::Closed, {"--json", "--dry-run", "-setcan", "500"}, false},
        {Stdout::FullPipe, {"--json", "--dry-run", "-setcan", "500"}, false},
        {Stdout::Closed, {"--json", "-setcan", "500"}, true},
        {Stdout::FullPipe, {"--json", "-setcan", "500"}, true},
        {Stdout::FullFifo, {"--json", "--dry-run", "-setcan", "500"}, false},
        {Stdout::FullFifo, {"--json", "-setcan", "500"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how) * 10 + c.interrupted);
        Piped run(c.words, c.how);
        if (c.interrupted) {
            ASSERT_TRUE(run.WaitForText("Please reboot device\n", 10000));
            run.Signal(SIGTERM);
        }
        const auto r = run.Wait(10000);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.termSignal, 0);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find(kReportLost), std::string::npos) << r.err;
    }
}

// A text --list is what its run is for: with standard output closed it reached nobody, and
// ends with -1 as the --json form does (it ended with 0).
TEST_F(VendrelEndings, AListThatCannotBeWrittenEndsTheRunWithMinusOne) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    harness::Sim sim({"--address", kGateway, "--delay-ms", "0"});
    Piped run({"--list", "--timeout", "0.5"}, Stdout::Closed);
    const auto r = run.Wait(10000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, "ERROR! The list could not be written to standard output\n");
    sim.Stop();
    EXPECT_FALSE(sim.Log("request").empty()) << "the list ran";
}

// A stop signal while the run's own report waits for room in a full FIFO ends the wait at once,
// not after the second the wait may last; the report is lost, so the run ends with -1.
TEST_F(VendrelEndings, AStopSignalEndsTheWaitForRoomAtOnce) {
    SKIP_FOR_A_WINDOWS_PROGRAM();
    Piped run({"--json", "--dry-run", "-setcan", "500"}, Stdout::FullFifo);
    // The dry run's text goes to standard error, and its last line comes just before the report.
    ASSERT_TRUE(run.WaitForText("motors   none", 10000));
    platform::SleepMs(100);
    const auto signalled = std::chrono::steady_clock::now();
    run.Signal(SIGTERM);
    const auto r = run.Wait(10000);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find(kReportLost), std::string::npos) << r.err;
    EXPECT_LT(after.count(), 700) << "the wait ran on to its end";
}

}  // namespace
