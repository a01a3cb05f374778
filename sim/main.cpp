// vendrel-sim: a simulated CAN-Ethernet gateway. It speaks the device's side of every exchange
// (UDP requests and replies, the web page, the framed TCP link) on one machine, for the demo,
// the process-level tests and anyone without hardware. doc/sim.md describes its options.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "link/access_value.h"
#include "platform/platform.h"
#include "sim/device.h"
#include "sim/http_side.h"
#include "sim/journal.h"
#include "sim/options.h"
#include "sim/tcp_side.h"
#include "sim/udp_side.h"
#include "vendrel/version.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitStart = 1;
// Handed to each wait for a stop signal in main; the run time is looked at between two such waits.
constexpr unsigned kTickMs = 10;

// The synopsis: after a bad option on standard error, and at the head of --help.
constexpr const char* kUsage =
    "usage: vendrel-sim [--address A.B.C.D]... [--delay-ms N] [--replies N] [--reply-size N]\n"
    "                   [--hostile short|not-aa|oversized|flood] [--hostile-count N]\n"
    "                   [--udp-port N] [--reply-port N] [--http-port N] [--tcp-port N]\n"
    "                   [--send-back HEX]... [--tcp-mode MODE] [--max-connections N]\n"
    "                   [--idle-ms N] [--stall-ms N] [--log FILE] [--capture FILE]\n"
    "                   [--log-limit BYTES] [--state FILE] [--ready-file FILE] [--run-ms N]\n"
    "                   [--verbose]\n"
    "       vendrel-sim --help | --version\n";

// --help: the synopsis, then every option with its range and default (doc/sim.md tells more).
constexpr const char* kOptionHelp =
    "\n"
    "A simulated CAN-Ethernet gateway: the device's side of the UDP requests and replies, the\n"
    "web page and the framed TCP link of vendrel. Run it on loopback or in a private network\n"
    "namespace.\n"
    "\n"
    "  --address A.B.C.D      address reported in replies; again for each further gateway\n"
    "                         (127.0.0.1)\n"
    "  --delay-ms N           the reboot: first boot-load request to first answer, 0..3600000\n"
    "                         (500)\n"
    "  --replies N            replies per boot-load request and gateway, 1..1000 (1)\n"
    "  --reply-size N         bytes in each reply, 24..65507 (24)\n"
    "  --hostile MODE         hostile datagrams before each reply: short, not-aa, oversized,\n"
    "                         flood (none)\n"
    "  --hostile-count N      hostile datagrams before each reply, 0..100000 (10)\n"
    "  --udp-port N           where requests are taken, 1..65535 (50026)\n"
    "  --reply-port N         where replies go on the requester's host, 1..65535 (50027)\n"
    "  --http-port N          the status page, 0 for none (80)\n"
    "  --tcp-port N           the framed link, 0 for none (50023)\n"
    "  --send-back HEX        a payload of at most 128 bytes framed and sent on each accepted\n"
    "                         link; again for more (none)\n"
    "  --tcp-mode MODE        on each link: normal, junk, overlong, burst101, close, reset\n"
    "                         (normal)\n"
    "  --max-connections N    connections served at once on each of the TCP and HTTP ports;\n"
    "                         later ones wait to be accepted, 1..64 (8)\n"
    "  --idle-ms N            a link that brings nothing for N ms is closed, 1..3600000 (10000)\n"
    "  --stall-ms N           a link whose bytes make no whole frame for N ms is closed,\n"
    "                         1..3600000 (10000)\n"
    "  --log FILE             the log, one JSON object a line (none)\n"
    "  --capture FILE         the raw TCP bytes received, JSON lines; test values only (none)\n"
    "  --log-limit BYTES      the log and the capture each stop at this size and count what\n"
    "                         they drop, 4096..1099511627776 (67108864)\n"
    "  --state FILE           the device state as one JSON object (none)\n"
    "  --ready-file FILE      created once the sim answers (none)\n"
    "                         (the four files must be four: one named twice is refused)\n"
    "  --run-ms N             ends by itself after N ms, 1..86400000 (60000)\n"
    "  --verbose              a line on standard output for each request, reply and link\n"
    "  --help                 this text\n"
    "  --version              the version\n"
    "\n"
    "The access value of password messages comes from VENDREL_SIM_ACCESS_VALUE: 0x and 1 to 8\n"
    "hex digits, or a decimal number up to 4294967295.\n"
    "Exit codes: 0 after its run time or SIGTERM/SIGINT, 1 when it cannot start, 2 for a bad\n"
    "option or access value.\n";

// The one line printed once everything is open. A port of 0 reads as "off", so --http-port 0 gives
// "http off", and more than one address turns "gateway" into "gateways".
std::string StartLine(const sim::Options& o) {
    std::string line = o.addresses.size() > 1 ? "vendrel-sim: gateways" : "vendrel-sim: gateway";
    for (platform::Ipv4 a : o.addresses) line.append(" ").append(sim::AddressText(a));
    line.append("; udp ").append(std::to_string(o.udpPort));
    line.append(", replies to ").append(std::to_string(o.replyPort));
    line.append(", http ").append(o.httpPort ? std::to_string(o.httpPort) : "off");
    line.append(", tcp ").append(o.tcpPort ? std::to_string(o.tcpPort) : "off");
    return line.append("\n");
}

// Without a path there is nothing to write, and that counts as success.
bool WriteReadyFile(const std::string& path) {
    if (path.empty()) return true;
    std::ofstream out(path, std::ios::trunc);
    out << "ready\n";
    // The flush comes before the test, so a failed open, a failed write and a failed flush all
    // show here: a stream that did not open stays in its failed state through both calls.
    if (out.flush()) return true;
    std::fprintf(stderr, "vendrel-sim: cannot write the ready file %s\n", path.c_str());
    return false;
}

// The Journal constructor does not report a failed open, so it is found here. A journal without a
// path is closed on purpose and passes.
bool OpenJournal(const sim::Journal& j, const std::string& path) {
    if (path.empty() || j.IsOpen()) return true;
    std::fprintf(stderr, "vendrel-sim: cannot open %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is written: a reader of its output that goes away must not end the sim.
    platform::SetUpProcess();
    // The zero point of "t_ms" in both journals and of the run time, so the time spent starting up
    // counts in both.
    const auto start = std::chrono::steady_clock::now();
    sim::Options options;
    // ParseOptions has already printed which option was wrong; the synopsis follows it on standard
    // error.
    if (!sim::ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kOptionHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("vendrel-sim " VENDREL_VERSION "\n", stdout);
        return 0;
    }
    // Stays empty when the variable is not set, which TcpSide can tell from a value of 0. A value
    // that is set but does not parse ends the start, even when the framed link is off.
    std::optional<std::uint32_t> accessValue;
    if (const char* text = std::getenv(sim::kAccessValueVariable)) {
        std::uint32_t v = 0;
        if (!tcplink::ParseAccessValue(text, v)) {
            // The message names the variable and leaves out the text found in it, which keeps the
            // access value off standard error.
            std::fprintf(stderr,
                         "vendrel-sim: %s must be 0x and 1 to 8 hex digits, or a decimal number "
                         "up to 4294967295\n",
                         sim::kAccessValueVariable);
            return kExitUsage;
        }
        accessValue = v;
    }
    // Must come before the first Open below, since a platform's socket calls may need the library
    // started.
    if (int err = platform::StartSocketLibrary(); err != 0) {
        std::fprintf(stderr, "vendrel-sim: the socket library does not start (error %d)\n", err);
        return kExitStart;
    }

    // Both journals share one clock start, and each has the full limit to itself. They are
    // declared before the sides that hold references to them, so they are destroyed after them.
    sim::Journal log(start, options.logPath, options.logLimit);
    sim::Journal capture(start, options.capturePath, options.logLimit);
    if (!OpenJournal(log, options.logPath) || !OpenJournal(capture, options.capturePath)) {
        return kExitStart;
    }
    // ParseOptions puts the loopback address in an empty list, so front() always has an element
    // here.
    sim::Device device(options.addresses.front(), options.statePath);
    sim::UdpSide udp(options, device, log);
    // Each Open runs on this thread before any other is started. A port that cannot be had
    // therefore ends main with a plain return and no thread to join.
    if (!udp.Open()) return kExitStart;
    std::optional<sim::HttpSide> http;
    if (options.httpPort != 0) {
        // Built in place because an HttpSide cannot be copied. With port 0 the optional stays
        // empty, and the thread below is not started either.
        http.emplace(options.httpPort, options.maxConnections, device, log);
        if (!http->Open()) return kExitStart;
    }
    std::optional<sim::TcpSide> tcp;
    if (options.tcpPort != 0) {
        tcp.emplace(options, accessValue, device, log, capture);
        if (!tcp->Open()) return kExitStart;
    }
    // Whoever has seen the ready file may stop the sim at once, and every thread started
    // after this leaves SIGTERM and SIGINT to the wait below. (A handler instead ran on any
    // thread: a flag written there raced with the main thread's read, and under
    // ThreadSanitizer on a loaded machine a signal was now and then lost.)
    platform::WatchStopSignals();
    // The ready file comes last: each side in use has opened and the state has been saved. If the
    // save fails, the ready file is not written at all.
    if (!device.Save() || !WriteReadyFile(options.readyPath)) return kExitStart;

    std::fputs(StartLine(options).c_str(), stdout);
    // Standard output into a pipe or file is usually buffered in full; without the flush a reader
    // might see this line only when the sim ends.
    std::fflush(stdout);

    // The threads capture this flag and the sides by reference, so they must be joined before main
    // leaves this scope.
    std::atomic<bool> stop{false};
    std::thread udpThread([&] { udp.Run(stop); });
    // A thread object that was given no function is not joinable; the tests before the joins below
    // rely on that when a side is off.
    std::thread httpThread;
    if (http) httpThread = std::thread([&] { http->Run(stop); });
    std::thread tcpThread;
    if (tcp) tcpThread = std::thread([&] { tcp->Run(stop); });

    // Counted from `start`, not from now: with --run-ms 60000 and 200 ms of start-up, 59800 ms are
    // left.
    const auto end = start + std::chrono::milliseconds(options.runMs);
    bool signalled = false;
    // The signal is tested first, so one that has arrived ends the loop at once. If start-up used
    // up the whole run time, the loop is not entered and the outcome is "run-ms".
    while (!signalled && std::chrono::steady_clock::now() < end)
        signalled = platform::WaitStopSignal(kTickMs);
    // Has to be set before the joins, as this flag is how the Run threads are told to end.
    stop = true;
    udpThread.join();
    if (httpThread.joinable()) httpThread.join();
    if (tcpThread.joinable()) tcpThread.join();
    // Written after the joins, so those threads cannot log anything behind it. In a log that is
    // already full, this line is counted among the dropped ones that Close then reports.
    log.Write(log.Line("stop").Str("outcome", signalled ? "signal" : "run-ms"));
    log.Close();
    capture.Close();
    platform::CleanupSocketLibrary();
    return 0;
}
