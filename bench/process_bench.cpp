// The utility as a process. Start-up: "-?" from the spawn to the exit, many times, in turns with
// /bin/true and a C program that prints one line, linked as the utility is. Inside a
// private network namespace only (tests/netns-run), with the simulated gateway answering: the
// peak resident memory of a boot-load run, the time from the gateway's reply to the arrival
// of the configuration datagram, "--list" of 1,000 and 4,096 gateways (the last one's line
// after its reply, and the run's peak), a "--each" session's own time per device, the requests
// per second while the utility waits for a reply, and the CPU it uses meanwhile. Outside such a
// namespace those cases are not registered and their rows say why: the utility broadcasts.
//
// Timing of a child comes from its spawn and wait; its peak memory from bench/peak_launcher.c,
// which starts it; the CPU over a window of a run that goes on, from the child's CPU clock.
// Every child runs with a deadline.
// POSIX process calls: the benchmarks are a native tool and keep them to this file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/table.h"
#include "gateway/datagrams.h"
#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    bool ended = false;  // by itself, before its deadline
    int exitCode = -1;
    double wallMs = 0;
    // With Memory::Measured: the program's own peak resident memory (VmHWM as it exits, from
    // bench/peak_launcher.c); 0 otherwise.
    long peakRssKib = 0;
};

// Whether the child's peak resident memory is taken: then it is started from the launcher,
// which reads it as the program exits (wait4's figure would count this process's pages).
enum class Memory { Measured, Ignored };

constexpr const char* kPeakLauncher = VENDREL_PEAK_LAUNCHER;

// Called while the child runs, with its pid and age in ms, every few milliseconds.
using Watch = std::function<void(pid_t, double)>;

// Runs argv with its output discarded, `path` (if given) as PATH, and waits up to
// `deadlineMs` for it; then it is killed, with anything it started in its process group.
Child RunChild(std::vector<std::string> argv, const std::string& path, int deadlineMs,
               Memory memory = Memory::Ignored, const Watch& watch = {}) {
    std::vector<std::string> env =
        harness::Environment(path.empty() ? std::vector<std::string>{} : std::vector{path});
    std::unique_ptr<harness::TempDir> dir;
    if (memory == Memory::Measured) {
        dir = std::make_unique<harness::TempDir>();
        argv.insert(argv.begin(), {kPeakLauncher, dir->File("peak")});
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return {};

    Child c;
    const auto start = Clock::now();
    pid_t pid = -1;
    // The quickest start, so that a short run is not measured long.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, devNull, fd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
    if (pid < 0) return c;
    const auto deadline = start + std::chrono::milliseconds(deadlineMs);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            c.ended = true;
            break;
        }
        if (Clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        // Short polls while the child is young, so a quick one is not measured long.
        const auto age = Clock::now() - start;
        if (watch) watch(pid, std::chrono::duration<double, std::milli>(age).count());
        std::this_thread::sleep_for(age < std::chrono::milliseconds(20)
                                        ? std::chrono::microseconds(50)
                                        : std::chrono::microseconds(2000));
    }
    c.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    c.exitCode = harness::Decode(status).exitCode;
    if (memory == Memory::Measured) {
        // The launcher's line: the program's peak and its wait status.
        c.exitCode = -1;
        c.ended = false;
        std::FILE* f = std::fopen(dir->File("peak").c_str(), "r");
        int programStatus = 0;
        if (f != nullptr && std::fscanf(f, "%ld %d", &c.peakRssKib, &programStatus) == 2) {
            c.ended = true;
            c.exitCode = harness::Decode(programStatus).exitCode;
        }
        if (f != nullptr) std::fclose(f);
    }
    return c;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The p-th percentile by nearest rank (p 99 of 50 values: the largest).
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// "-?" prints the help and exits with -1 (255 as the shell sees it); it sends nothing. In turns
// with /bin/true and a C program that prints one line, so that all three see the machine alike.
// The C program is linked as the utility is (a static PIE), so that it loads no shared library
// either; /bin/true, linked as the system links it, shows what loading libc costs.
constexpr const char* kTrue = "/bin/true";
constexpr const char* kOneLine = VENDREL_ONE_LINE;

void HelpCase(benchmark::State& state) {
    std::vector<double> ms, trueMs, oneLineMs;
    for (auto _ : state) {
        const Child c = RunChild({harness::UtilityPath(), "-?"}, "", 5000);
        const Child t = RunChild({kTrue}, "", 5000);
        const Child o = RunChild({kOneLine}, "", 5000);
        if (!c.ended || c.exitCode != 255) {
            state.SkipWithError("\"-?\" did not end with its exit code");
            return;
        }
        if (!t.ended || t.exitCode != 0 || !o.ended || o.exitCode != 0) {
            state.SkipWithError("/bin/true or the C program did not end well");
            return;
        }
        state.SetIterationTime(c.wallMs / 1e3);
        ms.push_back(c.wallMs);
        trueMs.push_back(t.wallMs);
        oneLineMs.push_back(o.wallMs);
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["max_ms"] = Max(ms);
    state.counters["true_ms"] = Median(trueMs);
    state.counters["one_line_ms"] = Median(oneLineMs);
}

// The simulated gateway on the fixed ports, no web page and no framed link, bounded in time.
std::vector<std::string> SimArgs(int delayMs) {
    return {"--delay-ms", std::to_string(delayMs),        "--http-port", "0", "--tcp-port", "0",
            "--run-ms",   std::to_string(delayMs + 20000)};
}

// The boot-load run's `xdg-open` in the memory case: bench/fake_opener.c, a C program linked as
// the utility is, which records the URL beside itself (the tests' opener is a shell script,
// whose start the run would wait for).
class SmallOpener {
  public:
    SmallOpener() {
        std::filesystem::copy_file(VENDREL_FAKE_OPENER, dir.File("xdg-open"));
        std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
    }
    std::string PathEnv() const {
        const char* old = std::getenv("PATH");
        return "PATH=" + dir.Path() + ":" + (old ? old : "/usr/bin:/bin");
    }
    bool Opened() const { return std::filesystem::exists(dir.File("urls")); }

  private:
    harness::TempDir dir;
};

// A boot-load run ("-reload") against the sim: the utility's own peak resident memory.
void BootLoadCase(benchmark::State& state) {
    std::vector<double> kib, oneLineKib;
    for (auto _ : state) {
        harness::Sim sim(SimArgs(100));
        SmallOpener opener;
        if (!sim.Ready()) {
            state.SkipWithError("vendrel-sim did not come up");
            return;
        }
        const Child c = RunChild({harness::UtilityPath(), "-reload"}, opener.PathEnv(), 15000,
                                 Memory::Measured);
        const bool opened = harness::WaitFor([&] { return opener.Opened(); }, 5000);
        if (!c.ended || c.exitCode != 0 || !opened) {
            state.SkipWithError(("the boot-load run did not complete (exit " +
                                 std::to_string(c.exitCode) + (opened ? ")" : ", no URL opened)"))
                                    .c_str());
            return;
        }
        // The C program's peak, taken the same way.
        const Child o = RunChild({kOneLine}, "", 5000, Memory::Measured);
        if (!o.ended || o.exitCode != 0) {
            state.SkipWithError("the C program did not end well");
            return;
        }
        state.SetIterationTime(c.wallMs / 1e3);
        kib.push_back(static_cast<double>(c.peakRssKib));
        oneLineKib.push_back(static_cast<double>(o.peakRssKib));
    }
    // Both programs load at a random address, and the kernel maps the cached pages around a
    // fault in windows of the virtual address space: their peaks move by a few dozen KiB from
    // run to run. The medians are judged; the largest are shown.
    state.counters["peak_rss_kib"] = Median(kib);
    state.counters["one_line_rss_kib"] = Median(oneLineKib);
    state.counters["peak_rss_max_kib"] = Max(kib);
    state.counters["one_line_rss_max_kib"] = Max(oneLineKib);
}

// The sim's log of one -setcan run: when the reply left and when the 0xA4 datagram arrived.
struct Exchange {
    double replyMs = -1, configMs = -1;
    std::vector<double> waitingMs;  // every request taken while the device "reboots"
};

Exchange ReadExchange(const harness::Sim& sim) {
    Exchange x;
    for (const harness::LogEntry& e : sim.Log()) {
        if (e.kind == "reply" && x.replyMs < 0) x.replyMs = e.tMs;
        if (e.kind != "request" || e.bytes.empty()) continue;
        if (e.outcome == "waiting") x.waitingMs.push_back(e.tMs);
        if (e.bytes[0] == 0xA4 && x.configMs < 0) x.configMs = e.tMs;
    }
    return x;
}

constexpr const char* kSetCan[] = {"-setcan", "1000"};

// A -setcan run against the sim: from the reply to the configuration datagram.
void ReplyToConfigCase(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        harness::Sim sim(SimArgs(200));
        if (!sim.Ready()) {
            state.SkipWithError("vendrel-sim did not come up");
            return;
        }
        const Child c = RunChild({harness::UtilityPath(), kSetCan[0], kSetCan[1]}, "", 15000);
        // The utility ends as soon as the datagram is sent; the sim logs it when it arrives.
        Exchange x;
        harness::WaitFor([&] { return (x = ReadExchange(sim)).configMs >= 0; }, 5000);
        if (!c.ended || c.exitCode != 0 || x.replyMs < 0 || x.configMs < 0) {
            state.SkipWithError("the -setcan run did not complete");
            return;
        }
        state.SetIterationTime(c.wallMs / 1e3);
        ms.push_back(x.configMs - x.replyMs);
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["p99_ms"] = Percentile(ms, 99);
    state.counters["runs"] = static_cast<double>(ms.size());
}

// `n` gateways of one sim: 127.0.1.1 and on, 250 to a third number; they answer after
// `delayMs`.
std::vector<std::string> FleetArgs(int n, int delayMs = 0) {
    std::vector<std::string> args = {
        "--delay-ms", std::to_string(delayMs), "--http-port", "0", "--tcp-port", "0", "--run-ms",
        "60000"};
    for (int k = 0; k < n; ++k) {
        args.insert(args.end(), {"--address", "127.0." + std::to_string(1 + k / 250) + "." +
                                                  std::to_string(1 + k % 250)});
    }
    return args;
}

// This process's steady clock in ms, the clock the sim's log also counts in (from its own
// start): the offset between the two, found by sending the sim one short datagram now and
// reading when its log has it. -1e18 when it never shows.
double SimClockOffsetMs(const harness::Sim& sim) {
    const platform::UniqueSocket s(platform::OpenUdpSocket());
    const std::uint8_t probe = 0x00;
    const double sentMs = NowMs();
    if (!s.Valid() || platform::SendTo(s.Get(), &probe, 1, platform::kLoopbackAddress,
                                       gateway::kRequestPort) != 1) {
        return -1e18;
    }
    double offset = -1e18;
    harness::WaitFor(
        [&] {
            for (const harness::LogEntry& e : sim.Log("request")) {
                if (e.bytes.size() == 1 && e.bytes[0] == probe) offset = sentMs - e.tMs;
            }
            return offset > -1e18;
        },
        5000);
    return offset;
}

// One "--list" of a fleet: from the moment its last gateway has first answered (in the sim's
// log) to the utility's line that names the last gateway it lists, as its output arrives on a
// pipe; and the utility's peak memory, from the launcher.
struct Listing {
    bool ok = false;
    double lastReplyToLastLineMs = 0;
    long peakKib = 0;
    std::size_t named = 0;
};

Listing ListFleet(int gateways, int timeoutS) {
    Listing result;
    harness::Sim sim(FleetArgs(gateways));
    if (!sim.Ready()) return result;
    const double offset = SimClockOffsetMs(sim);
    if (offset <= -1e18) return result;
    harness::TempDir dir;
    const std::vector<std::string> argv = {
        kPeakLauncher, dir.File("peak"), harness::UtilityPath(),
        "--list",      "--timeout",      std::to_string(timeoutS)};
    std::vector<std::string> env = harness::Environment({});
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Lines as they arrive, with the time each one's end came in; bounded by the run's own
    // bound and a margin.
    std::string text, line;
    double lastGatewayLineMs = -1;
    const double deadline = NowMs() + (timeoutS + 20) * 1000.0;
    while (pid > 0 && NowMs() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        const double at = NowMs();
        for (ssize_t k = 0; k < n; ++k) {
            if (buf[k] != '\n') {
                line += buf[k];
                continue;
            }
            // A gateway's line begins with its address.
            if (line.rfind("127.0.", 0) == 0) {
                lastGatewayLineMs = at;
                ++result.named;
            }
            line.clear();
        }
    }
    close(out[0]);
    if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The first reply of each gateway; the latest of those.
    std::set<std::string> answered;
    double allAnsweredMs = -1;
    for (const harness::LogEntry& e : sim.Log("reply")) {
        if (answered.insert(e.from).second) allAnsweredMs = e.tMs + offset;
    }
    std::FILE* f = std::fopen(dir.File("peak").c_str(), "r");
    int status = -1;
    const bool peakRead = f != nullptr && std::fscanf(f, "%ld %d", &result.peakKib, &status) == 2;
    if (f != nullptr) std::fclose(f);
    result.ok = peakRead && harness::Decode(status).exitCode == 0 && lastGatewayLineMs >= 0 &&
                answered.size() == static_cast<std::size_t>(gateways) &&
                result.named == static_cast<std::size_t>(gateways);
    result.lastReplyToLastLineMs = lastGatewayLineMs - allAnsweredMs;
    return result;
}

void ListCase(benchmark::State& state, int gateways) {
    std::vector<double> ms, kib;
    for (auto _ : state) {
        const Listing l = ListFleet(gateways, 3);
        if (!l.ok) {
            state.SkipWithError(("the --list of " + std::to_string(gateways) +
                                 " gateways did not name each once (" + std::to_string(l.named) +
                                 " lines)")
                                    .c_str());
            return;
        }
        state.SetIterationTime(3);
        ms.push_back(l.lastReplyToLastLineMs);
        kib.push_back(static_cast<double>(l.peakKib));
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["max_ms"] = Max(ms);
    state.counters["peak_rss_kib"] = Max(kib);
}

// A --each session over `devices` simulated gateways, all answering from the start but the
// first, which "reboots" for the sim's delay: past the first, each device's reboot takes no
// time, so the interval between two devices' commands (in the sim's log) is the session's own
// time for a device: what the utility adds to every reboot.
constexpr int kEachDevices = 20;

void EachCase(benchmark::State& state) {
    std::vector<double> perDevice;
    for (auto _ : state) {
        harness::Sim sim(FleetArgs(kEachDevices, 200));  // the first device's reboot
        if (!sim.Ready()) {
            state.SkipWithError("vendrel-sim did not come up");
            return;
        }
        const Child c = RunChild({harness::UtilityPath(), "--each", "-setcan", "500", "--count",
                                  std::to_string(kEachDevices), "--timeout", "10"},
                                 "", 30000);
        std::vector<double> commands;
        harness::WaitFor(
            [&] {
                commands.clear();
                for (const harness::LogEntry& e : sim.Log("request")) {
                    if (e.outcome == "applied" && e.to != "255.255.255.255")
                        commands.push_back(e.tMs);
                }
                return commands.size() == static_cast<std::size_t>(kEachDevices);
            },
            5000);
        if (!c.ended || c.exitCode != 0 ||
            commands.size() != static_cast<std::size_t>(kEachDevices)) {
            state.SkipWithError("the --each session did not do every device");
            return;
        }
        state.SetIterationTime(c.wallMs / 1e3);
        for (std::size_t k = 1; k < commands.size(); ++k)
            perDevice.push_back(commands[k] - commands[k - 1]);
    }
    state.counters["median_ms"] = Median(perDevice);
    state.counters["p99_ms"] = Percentile(perDevice, 99);
    state.counters["devices"] = static_cast<double>(perDevice.size());
}

// CPU seconds, user and system, that a running child of this process has used so far; -1
// when its clock cannot be read. Exact, unlike the tick-sampled /proc figures.
double ChildCpuSeconds(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU a process uses over [fromMs, toMs) of its life, as a share of one core.
class CpuWindow {
  public:
    CpuWindow(double fromMs, double toMs) : fromMs(fromMs), toMs(toMs) {}

    void Sample(pid_t pid, double ageMs) {
        if (atFrom < 0 && ageMs >= fromMs) {
            atFrom = ChildCpuSeconds(pid);
            fromAge = ageMs;
        } else if (atFrom >= 0 && atTo < 0 && ageMs >= toMs) {
            atTo = ChildCpuSeconds(pid);
            toAge = ageMs;
        }
    }
    bool Done() const { return atFrom >= 0 && atTo >= 0; }
    double Percent() const { return 100 * (atTo - atFrom) / ((toAge - fromAge) / 1e3); }
    double Seconds() const { return (toAge - fromAge) / 1e3; }

  private:
    double fromMs, toMs;
    double atFrom = -1, atTo = -1;
    double fromAge = 0, toAge = 0;
};

// What a process that waits in the utility's 20 ms cycles costs on this machine at the least,
// `cycles` times: one that only sleeps, and one that also broadcasts a request-sized datagram
// each cycle on one socket it keeps open (to a port nobody here listens on, so that the
// sim's log keeps only the utility's requests). The utility's own cycle makes and closes a
// socket for every request on top of that.
enum class Reference { Sleeps, SleepsAndSends };
constexpr std::uint16_t kUnusedPort = 50025;

pid_t StartReference(Reference kind, int cycles) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    platform::Socket s = platform::kInvalidSocket;
    if (kind == Reference::SleepsAndSends) {
        s = platform::OpenUdpSocket();
        if (s == platform::kInvalidSocket || !platform::SetBroadcast(s)) _exit(1);
    }
    std::uint8_t request[gateway::GatewayRequest::kSize] = {};
    request[0] = gateway::CmdBootload;
    for (int k = 0; k < cycles; ++k) {
        if (s != platform::kInvalidSocket)
            platform::SendTo(s, request, sizeof request, platform::kBroadcastAddress, kUnusedPort);
        platform::SleepMs(20);
    }
    _exit(0);
}

// Skips the case's first half second (start-up, the finder's set-up) and ends the window well
// before any answer, so that only the waiting is measured.
constexpr int kWindowStartMs = 500;

// The utility's CPU over `windowMs` of its wait, and the references' over the same time.
struct WaitingCpu {
    bool ok = false;
    double utility = 0, sleeps = 0, sends = 0;  // % of one core
    double windowS = 0;
};

// A -setcan run whose CPU is taken over the window; `runMs` bounds it (it is killed then, if
// it is still waiting). The exit code of the run is in `c`.
WaitingCpu MeasureWaiting(int windowMs, int runMs, Child& c) {
    const int cycles = (runMs + 2000) / 20;
    const pid_t references[] = {StartReference(Reference::Sleeps, cycles),
                                StartReference(Reference::SleepsAndSends, cycles)};
    const auto referenceStart = Clock::now();
    CpuWindow utility(kWindowStartMs, kWindowStartMs + windowMs);
    CpuWindow sleeps(kWindowStartMs, kWindowStartMs + windowMs);
    CpuWindow sends(kWindowStartMs, kWindowStartMs + windowMs);
    c = RunChild(
        {harness::UtilityPath(), kSetCan[0], kSetCan[1]}, "", runMs, Memory::Ignored,
        [&](pid_t pid, double ageMs) {
            utility.Sample(pid, ageMs);
            const double referenceAge =
                std::chrono::duration<double, std::milli>(Clock::now() - referenceStart).count();
            if (references[0] > 0) sleeps.Sample(references[0], referenceAge);
            if (references[1] > 0) sends.Sample(references[1], referenceAge);
        });
    for (const pid_t r : references) {
        if (r <= 0) continue;
        kill(r, SIGKILL);
        waitpid(r, nullptr, 0);
    }
    WaitingCpu w;
    w.ok = utility.Done() && sleeps.Done() && sends.Done();
    w.utility = utility.Percent();
    w.sleeps = sleeps.Percent();
    w.sends = sends.Percent();
    w.windowS = utility.Seconds();
    return w;
}

// One long wait for the reply, twice. First against the sim, which answers only after the
// window: the requests per second, and the CPU. On loopback the sender's kernel also does the
// receiver's share of every delivery, which a real network takes off its hands; so the CPU is
// taken again while nothing listens for the requests, as while the device reboots.
void WaitingCase(benchmark::State& state, int windowMs) {
    const int delayMs = kWindowStartMs + windowMs + 500;
    std::vector<double> rate, waiting, cpu, cpuReceived, sleepsCpu, sendsCpu, window;
    for (auto _ : state) {
        WaitingCpu received;
        Exchange x;
        {
            harness::Sim sim(SimArgs(delayMs));
            if (!sim.Ready()) {
                state.SkipWithError("vendrel-sim did not come up");
                return;
            }
            Child c;
            received = MeasureWaiting(windowMs, delayMs + 15000, c);
            x = ReadExchange(sim);
            if (!c.ended || c.exitCode != 0 || x.waitingMs.size() < 2) {
                state.SkipWithError("the -setcan run did not complete");
                return;
            }
            state.SetIterationTime(c.wallMs / 1e3);
        }
        Child c;
        const WaitingCpu unheard = MeasureWaiting(windowMs, kWindowStartMs + windowMs + 300, c);
        if (c.ended) {
            state.SkipWithError("the -setcan run with nobody listening ended by itself");
            return;
        }
        if (!received.ok || !unheard.ok) {
            state.SkipWithError("the CPU clocks of the waiting processes could not be read");
            return;
        }
        const double spanS = (x.waitingMs.back() - x.waitingMs.front()) / 1e3;
        rate.push_back(static_cast<double>(x.waitingMs.size() - 1) / spanS);
        waiting.push_back(spanS);
        cpu.push_back(unheard.utility);
        cpuReceived.push_back(received.utility);
        sleepsCpu.push_back(unheard.sleeps);
        sendsCpu.push_back(unheard.sends);
        window.push_back(unheard.windowS);
    }
    // The medians of the rounds: a wake-up's cost on a shared machine varies from second to
    // second.
    state.counters["requests_per_s"] = Median(rate);
    state.counters["waiting_s"] = Median(waiting);
    state.counters["cpu_percent"] = Median(cpu);
    state.counters["cpu_received_percent"] = Median(cpuReceived);
    state.counters["sleeps_cpu_percent"] = Median(sleepsCpu);
    state.counters["sends_cpu_percent"] = Median(sendsCpu);
    state.counters["window_s"] = Median(window);
    state.counters["rounds"] = static_cast<double>(cpu.size());
}

std::string namespaceWhy;  // empty inside a private namespace

void Declare(const bench::Setup& setup) {
    benchmark::RegisterBenchmark("Startup/help", HelpCase)
        ->Iterations(setup.smoke ? 3 : 200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!harness::InPrivateNamespace(&namespaceWhy)) {
        if (namespaceWhy.empty()) namespaceWhy = "not in a private network namespace";
        return;
    }
    namespaceWhy.clear();
    benchmark::RegisterBenchmark("BootLoad/peak_rss", BootLoadCase)
        ->Iterations(setup.smoke ? 1 : 9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Discovery/reply_to_config", ReplyToConfigCase)
        ->Iterations(setup.smoke ? 1 : 50)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const int gateways : {1000, 4096}) {
        benchmark::RegisterBenchmark(("List/" + std::to_string(gateways)).c_str(),
                                     [gateways](benchmark::State& s) { ListCase(s, gateways); })
            ->Iterations(setup.smoke ? 1 : 3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Each/per_device", EachCase)
        ->Iterations(setup.smoke ? 1 : 5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const int windowMs = setup.smoke ? 500 : 5000;
    benchmark::RegisterBenchmark("Discovery/waiting",
                                 [windowMs](benchmark::State& s) { WaitingCase(s, windowMs); })
        ->Iterations(setup.smoke ? 1 : 5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

bench::Row Skipped(const std::string& figure, const std::string& goal) {
    bench::Row row;
    row.figure = figure;
    row.measured = "skipped: " + namespaceWhy + "; run it through tests/netns-run";
    row.compared = row.ratio = "—";
    row.goal = goal;
    return row;
}

std::vector<bench::Row> Summarize(const bench::Results& r, const bench::Setup& setup) {
    std::vector<bench::Row> rows;
    auto ran = [&](const char* name) { return r.Get(name).error.empty(); };
    // Cases left out by --benchmark_filter give no row.
    auto left = [&](const char* name) { return r.Get(name).error == bench::kDidNotRun; };
    if (!left("Startup/help")) {
        const char* name = "Startup/help";
        bench::Row row;
        row.figure = "Start-up: \"-?\" from process start to exit";
        const double median = r.Counter(name, "median_ms");
        const double oneLine = r.Counter(name, "one_line_ms");
        row.measured = ran(name) ? bench::Number(median, 2) + " ms median" : r.Get(name).error;
        row.compared =
            "in turns, /bin/true " + bench::Number(r.Counter(name, "true_ms"), 2) +
            " ms; a C program that prints one line, linked as the utility is (static PIE) " +
            bench::Number(oneLine, 2) + " ms; medians of " + (setup.smoke ? "3" : "200") +
            " runs each (worst of \"-?\": " + bench::Number(r.Counter(name, "max_ms"), 2) + " ms)";
        const double ratio = oneLine > 0 ? median / oneLine : 0;
        row.ratio = bench::Times(ratio) + " the C program's";
        row.goal = "≤ 1.20× the C program's";
        row.met = bench::Judge(setup, ran(name) && ratio > 0 && ratio <= 1.2);
        rows.push_back(row);
    }
    const char* rssFigure = "Peak resident memory of a boot-load run";
    const char* replyFigure =
        "Discovery: gateway's reply to the command's arrival (the loop polls every 20 ms)";
    const char* rateFigure = "Discovery: requests per second while waiting";
    const char* cpuFigure = "Discovery: CPU of the utility while it waits";
    if (!namespaceWhy.empty()) {
        rows.push_back(Skipped(rssFigure, "< 1.6 MiB and ≤ 1.50× the C program's"));
        rows.push_back(Skipped(replyFigure, "p50 < 20 ms, p99 < 30 ms"));
        rows.push_back(Skipped("`--each`: the session's own time per device", "—"));
        for (const char* n : {"1,000", "4,096"}) {
            rows.push_back(Skipped(std::string("`--list` of ") + n + " gateways", "—"));
        }
        rows.push_back(Skipped(rateFigure, "45 to 50"));
        rows.push_back(Skipped(cpuFigure, "< 1 % of one core"));
        return rows;
    }
    if (!left("BootLoad/peak_rss")) {
        const char* name = "BootLoad/peak_rss";
        const double mib = r.Counter(name, "peak_rss_kib") / 1024;
        const double oneLineMib = r.Counter(name, "one_line_rss_kib") / 1024;
        bench::Row row;
        row.figure = rssFigure;
        row.measured =
            ran(name) ? bench::Number(mib, 2) + " MiB median (largest " +
                            bench::Number(r.Counter(name, "peak_rss_max_kib") / 1024, 2) + " MiB)"
                      : r.Get(name).error;
        row.compared = "of " + std::string(setup.smoke ? "1 run" : "9 runs") +
                       ", against vendrel-sim in a private namespace, the program's own VmHWM " +
                       "as it exits (bench/peak_launcher.c); a C program that prints one line, " +
                       "linked as the utility is (static PIE), taken the same way: " +
                       bench::Number(oneLineMib, 2) + " MiB median (largest " +
                       bench::Number(r.Counter(name, "one_line_rss_max_kib") / 1024, 2) + " MiB)";
        row.ratio = oneLineMib > 0 ? bench::Times(mib / oneLineMib) + " the C program's" : "—";
        row.goal = "< 1.6 MiB and ≤ 1.50× the C program's";
        row.met = bench::Judge(setup,
                               ran(name) && mib < 1.6 && oneLineMib > 0 && mib <= 1.5 * oneLineMib);
        rows.push_back(row);
    }
    if (!left("Discovery/reply_to_config")) {
        const char* name = "Discovery/reply_to_config";
        const double median = r.Counter(name, "median_ms");
        const double p99 = r.Counter(name, "p99_ms");
        bench::Row row;
        row.figure = replyFigure;
        row.measured = ran(name) ? "p50 " + bench::Number(median, 1) + " ms, p99 " +
                                       bench::Number(p99, 1) + " ms"
                                 : r.Get(name).error;
        row.compared = "of " + bench::Number(r.Counter(name, "runs")) +
                       " -setcan runs, from vendrel-sim's log; the 20 ms cycle";
        row.ratio = "p50 " + bench::Number(median / 20 * 100) + " %, p99 " +
                    bench::Number(p99 / 20 * 100) + " % of the cycle";
        row.goal = "p50 < 20 ms, p99 < 30 ms";
        row.met = bench::Judge(setup, ran(name) && median < 20 && p99 < 30);
        rows.push_back(row);
    }
    for (const auto& [name, label, goalKib] :
         {std::tuple{"List/1000", "1,000", 2048.0}, std::tuple{"List/4096", "4,096", 4096.0}}) {
        if (left(name)) continue;
        const double median = r.Counter(name, "median_ms");
        const double worst = r.Counter(name, "max_ms");
        const double kib = r.Counter(name, "peak_rss_kib");
        bench::Row row;
        row.figure = std::string("`--list` of ") + label +
                     " simulated gateways: from the last one's reply to its line, and peak memory";
        row.measured = ran(name)
                           ? bench::Number(median, 1) + " ms median, " + bench::Number(worst, 1) +
                                 " ms worst; " + bench::Number(kib / 1024, 2) + " MiB"
                           : r.Get(name).error;
        row.compared = std::string("of ") + (setup.smoke ? "1 run" : "3 runs") +
                       " with --timeout 3, lines read from a pipe as they come, the replies' " +
                       "times from vendrel-sim's log; memory the largest, as the boot-load run's";
        row.ratio = "median " + bench::Number(median / 20 * 100) + " % of the 20 ms cycle";
        row.goal = "median < 20 ms, worst < 40 ms; < " + bench::Number(goalKib / 1024) + " MiB";
        row.met = bench::Judge(setup, ran(name) && median < 20 && worst < 40 && kib < goalKib);
        rows.push_back(row);
    }
    if (!left("Each/per_device")) {
        const char* name = "Each/per_device";
        const double median = r.Counter(name, "median_ms");
        const double p99 = r.Counter(name, "p99_ms");
        bench::Row row;
        row.figure = "`--each`: the session's own time per device, beyond the reboots";
        row.measured = ran(name) ? "p50 " + bench::Number(median, 1) + " ms, p99 " +
                                       bench::Number(p99, 1) + " ms"
                                 : r.Get(name).error;
        row.compared = "from one device's command to the next one's, in vendrel-sim's log, " +
                       bench::Number(r.Counter(name, "devices")) + " devices in sessions of " +
                       std::to_string(kEachDevices) +
                       " whose next device is already up; the 20 ms cycle";
        row.ratio = "p50 " + bench::Number(median / 20, 2) + " cycles";
        row.goal = "p50 < 25 ms, p99 < 45 ms";
        row.met = bench::Judge(setup, ran(name) && median < 25 && p99 < 45);
        rows.push_back(row);
    }
    if (!left("Discovery/waiting")) {
        const char* name = "Discovery/waiting";
        const double rate = r.Counter(name, "requests_per_s");
        const double cpu = r.Counter(name, "cpu_percent");
        const double sleepsCpu = r.Counter(name, "sleeps_cpu_percent");
        const double sendsCpu = r.Counter(name, "sends_cpu_percent");
        const double receivedCpu = r.Counter(name, "cpu_received_percent");
        bench::Row row;
        row.figure = rateFigure;
        row.measured = ran(name) ? bench::Number(rate, 1) + " requests/s" : r.Get(name).error;
        row.compared = "over " + bench::Number(r.Counter(name, "waiting_s"), 1) +
                       " s of waiting, from vendrel-sim's log";
        row.ratio = "—";
        row.goal = "45 to 50";
        row.met = bench::Judge(setup, ran(name) && rate >= 45 && rate <= 50);
        rows.push_back(row);
        row.figure = cpuFigure;
        row.measured = ran(name) ? bench::Number(cpu, 2) + " % of one core" : r.Get(name).error;
        row.compared =
            "in 20 ms cycles, a process that only sleeps: " + bench::Number(sleepsCpu, 2) +
            " %; one that also sends a datagram on a socket it keeps: " +
            bench::Number(sendsCpu, 2) + " %; the utility while vendrel-sim " +
            "receives its requests on loopback: " + bench::Number(receivedCpu, 2) + " %; over " +
            bench::Number(r.Counter(name, "window_s"), 1) +
            " s of the wait, from the CPU clocks; " +
            (r.Counter(name, "rounds") > 1
                 ? "medians of " + bench::Number(r.Counter(name, "rounds")) + " rounds"
                 : std::string("one round"));
        row.ratio = sendsCpu > 0 ? bench::Number(cpu / sendsCpu, 2) + "× the kept socket's" : "—";
        row.goal = "< 1 % of one core";
        row.met = bench::Judge(setup, ran(name) && cpu < 1);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
