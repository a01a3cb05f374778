// vendrel-sim: a simulated CAN-Ethernet gateway. It speaks the device's side of every exchange
// (UDP requests and replies, the web page, the framed TCP link) on one machine, for the demo,
// the process-level tests and anyone without hardware. doc/sim.md describes its options.
#include <atomic>
#include <chrono>
#include <csignal>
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

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitStart = 1;
constexpr unsigned kTickMs = 10;

constexpr const char* kUsage =
    "usage: vendrel-sim [--address A.B.C.D]... [--delay-ms N] [--replies N] [--reply-size N]\n"
    "                   [--hostile short|not-aa|oversized|flood] [--hostile-count N]\n"
    "                   [--udp-port N] [--reply-port N] [--http-port N] [--tcp-port N]\n"
    "                   [--send-back HEX]... [--tcp-mode "
    "normal|junk|overlong|burst101|close|reset]\n"
    "                   [--log FILE] [--capture FILE] [--state FILE] [--ready-file FILE]\n"
    "                   [--run-ms N] [--verbose]\n"
    "The access value of password messages comes from VENDREL_SIM_ACCESS_VALUE.\n";

// SIGTERM and SIGINT may be delivered to any of the sim's threads, and the main thread reads the
// flag: a lock-free atomic is both safe in a signal handler and free of a data race between
// threads, where a volatile sig_atomic_t is only the former.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignal(int) { signalled.store(true); }

std::string StartLine(const sim::Options& o) {
    std::string line = o.addresses.size() > 1 ? "vendrel-sim: gateways" : "vendrel-sim: gateway";
    for (platform::Ipv4 a : o.addresses) line.append(" ").append(sim::AddressText(a));
    line.append("; udp ").append(std::to_string(o.udpPort));
    line.append(", replies to ").append(std::to_string(o.replyPort));
    line.append(", http ").append(o.httpPort ? std::to_string(o.httpPort) : "off");
    line.append(", tcp ").append(o.tcpPort ? std::to_string(o.tcpPort) : "off");
    return line.append("\n");
}

bool WriteReadyFile(const std::string& path) {
    if (path.empty()) return true;
    std::ofstream out(path, std::ios::trunc);
    out << "ready\n";
    if (out.flush()) return true;
    std::fprintf(stderr, "vendrel-sim: cannot write the ready file %s\n", path.c_str());
    return false;
}

bool OpenJournal(const sim::Journal& j, const std::string& path) {
    if (path.empty() || j.IsOpen()) return true;
    std::fprintf(stderr, "vendrel-sim: cannot open %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    sim::Options options;
    if (!sim::ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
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

    sim::Journal log(start, options.logPath);
    sim::Journal capture(start, options.capturePath);
    if (!OpenJournal(log, options.logPath) || !OpenJournal(capture, options.capturePath)) {
        return kExitStart;
    }
    sim::Device device(options.addresses.front(), options.statePath);
    sim::UdpSide udp(options, device, log);
    if (!udp.Open()) return kExitStart;
    std::optional<sim::HttpSide> http;
    if (options.httpPort != 0) {
        http.emplace(options.httpPort, device, log);
        if (!http->Open()) return kExitStart;
    }
    std::optional<sim::TcpSide> tcp;
    if (options.tcpPort != 0) {
        tcp.emplace(options, accessValue, device, log, capture);
        if (!tcp->Open()) return kExitStart;
    }
    // Whoever has seen the ready file may stop the sim at once: the handlers come first.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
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
    while (!signalled.load() && std::chrono::steady_clock::now() < end) platform::SleepMs(kTickMs);
    stop = true;
    udpThread.join();
    if (httpThread.joinable()) httpThread.join();
    if (tcpThread.joinable()) tcpThread.join();
    log.Write(log.Line("stop").Str("outcome", signalled.load() ? "signal" : "run-ms"));
    platform::CleanupSocketLibrary();
    return 0;
}
