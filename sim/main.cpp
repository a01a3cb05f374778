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
#include "sim/words.h"
#include "vendrel/version.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitStart = 1;
// Handed to each wait for a stop signal in main; the run time is looked at between two such waits.
constexpr unsigned kTickMs = 10;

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
    const auto start = std::chrono::steady_clock::now();
    sim::Options options;
    if (!sim::ParseOptions(argc, argv, options)) {
        std::fputs(sim::SynopsisText().c_str(), stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("vendrel-sim " VENDREL_VERSION "\n", stdout);
        return 0;
    }
    std::optional<std::uint32_t> accessValue;
    if (const char* text = std::getenv(sim::kAccessValueVariable)) {
        std::uint32_t v = 0;
        if (!tcplink::ParseAccessValue(text, v)) {
            std::fprintf(stderr,
                         "vendrel-sim: %s must be 0x and 1 to 8 hex digits, or a decimal number "
                         "up to 4294967295\n",
                         sim::kAccessValueVariable);
            return kExitUsage;
        }
        accessValue = v;
    }
    if (int err = platform::StartSocketLibrary(); err != 0) {
        std::fprintf(stderr, "vendrel-sim: the socket library does not start (error %d)\n", err);
        return kExitStart;
    }

    sim::Journal log(start, options.logPath, options.logLimit);
    sim::Journal capture(start, options.capturePath, options.logLimit);
    if (!OpenJournal(log, options.logPath) || !OpenJournal(capture, options.capturePath)) {
        return kExitStart;
    }
    sim::Device device(options.addresses.front(), options.statePath);
    sim::UdpSide udp(options, device, log);
    if (!udp.Open()) return kExitStart;
    std::optional<sim::HttpSide> http;
    if (options.httpPort != 0) {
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
    if (!device.Save() || !WriteReadyFile(options.readyPath)) return kExitStart;

    std::fputs(StartLine(options).c_str(), stdout);
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    std::thread udpThread([&] { udp.Run(stop); });
    std::thread httpThread;
    if (http) httpThread = std::thread([&] { http->Run(stop); });
    std::thread tcpThread;
    if (tcp) tcpThread = std::thread([&] { tcp->Run(stop); });

    const auto end = start + std::chrono::milliseconds(options.runMs);
    bool signalled = false;
    while (!signalled && std::chrono::steady_clock::now() < end)
        signalled = platform::WaitStopSignal(kTickMs);
    stop = true;
    udpThread.join();
    if (httpThread.joinable()) httpThread.join();
    if (tcpThread.joinable()) tcpThread.join();
    log.Write(log.Line("stop").Str("outcome", signalled ? "signal" : "run-ms"));
    log.Close();
    capture.Close();
    platform::CleanupSocketLibrary();
    return 0;
}
