#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/options.h"
#include "app/sockets.h"
#include "gateway/udps.h"
#include "platform/platform.h"
#include "vendrel/version.h"

namespace app {

// The run's one finder. It lives until the process ends; its destructor, run at exit, wakes and
// joins the listener.
std::unique_ptr<gateway::UDPs> gatewayFinder;

namespace {

using gateway::GatewayRequest;

constexpr unsigned kCyclePauseMs = 20;
constexpr unsigned kBootloadPauseMs = 2000;

void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void SayWithAddress(const char* format, const char* address) {
    std::printf(format, address);
    std::fflush(stdout);
}

// While the run waits for a gateway, and only when a person watches standard error at a
// terminal, one line there says for how long, how many requests went out, and on how many
// interfaces; it is rewritten about once a second and cleared before the completion.
class WaitStatus {
  public:
    WaitStatus() : shown(platform::StderrIsTerminal()), start(Clock::now()), next(start) {}

    void Update(long requests, int interfaces) {
        if (!shown) return;
        const auto now = Clock::now();
        if (now < next) return;
        next += std::chrono::seconds(1);
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
        char where[48];
        if (interfaces > 0) {
            std::snprintf(where, sizeof where, "on %d interface%s", interfaces,
                          interfaces == 1 ? "" : "s");
        } else {
            std::snprintf(where, sizeof where, "by the default route");
        }
        char line[128];
        const int len =
            std::snprintf(line, sizeof line, "Waiting for a gateway: %lld s, %ld requests sent %s",
                          seconds, requests, where);
        if (len > width) {
            width = len;
            // Ctrl+C leaves no half line behind either: what erases the line is in place
            // before the line is.
            std::snprintf(erase, sizeof erase, "\r%*s\r", width, "");
            platform::SetInterruptText(erase);
        }
        // Blanks over the rest of a longer line written before.
        std::fprintf(stderr, "\r%s%*s", line, width - len, "");
        std::fflush(stderr);
    }

    ~WaitStatus() {
        if (!shown || width == 0) return;
        platform::SetInterruptText(nullptr);
        std::fputs(erase, stderr);
        std::fflush(stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool shown;
    int width = 0;
    char erase[160] = {};  // what blanks the widest line written
    Clock::time_point start, next;
};

// Broadcasts the discovery requests every cycle until a gateway has answered.
void WaitForGateway(RunState& st) {
    std::uint8_t* msg = st.msg;
    WaitStatus status;
    long requests = 0;
    for (;;) {
        platform::SleepMs(kCyclePauseMs);
        msg[GatewayRequest::kCommand] = gateway::CmdBootload;
        gatewayFinder->SendBroadcastRequest(msg);
        ++requests;
        if (st.mode == RunMode::Reset) {
            msg[GatewayRequest::kCommand] = gateway::CmdReset;
            gatewayFinder->SendBroadcastRequest(msg);
            ++requests;
        }
        if (gatewayFinder->GetReplyCount() != 0) return;
        status.Update(requests, gatewayFinder->LastInterfaceCount());
    }
}

int Complete(RunState& st) {
    // One copy of the address serves the printed line and the destination alike, so a second
    // gateway answering meanwhile cannot make the run report one device and configure another.
    char address[gateway::kAddressTextSize];
    gatewayFinder->GetGatewayIp(address);
    std::uint8_t* msg = st.msg;

    switch (st.mode) {
        case RunMode::Reload:
            Say("        CAN-Ethernet gateway is switched to bootload mode\n");
            SayWithAddress("IP = %s", address);
            platform::SleepMs(kBootloadPauseMs);
            std::snprintf(st.string, sizeof st.string, "http://%s", address);
            platform::OpenUrl(st.string);
            platform::CleanupSocketLibrary();
            platform::SleepMs(kBootloadPauseMs);
            return 0;
        case RunMode::Reset:
            return 0;
        case RunMode::SetIp:
            SayWithAddress("        Connect to %s\n        and update its IP", address);
            msg[GatewayRequest::kCommand] = gateway::CmdSetIp;
            gateway::PutOctetsReversed(msg + GatewayRequest::kIp, st.ip, 4);
            gateway::PutOctetsReversed(msg + GatewayRequest::kMask, st.mask, 4);
            gateway::PutOctetsReversed(msg + GatewayRequest::kRouter, st.gw, 4);
            break;
        case RunMode::SetMac:
            SayWithAddress("        Connect to %s\n        and update its MAC", address);
            msg[GatewayRequest::kCommand] = gateway::CmdSetMac;
            gateway::PutOctetsReversed(msg + GatewayRequest::kMac, st.mac, 6);
            break;
        case RunMode::SetCan:
            SayWithAddress("        Connect to %s\n        and update its CAN baud rate", address);
            msg[GatewayRequest::kCommand] = gateway::CmdSetCan;
            msg[GatewayRequest::kCanCode] = st.canCode;
            break;
        case RunMode::SetMotors:
            SayWithAddress("        Connect to %s\n        and update motors settings", address);
            msg[GatewayRequest::kCommand] = gateway::CmdSetMotors;
            break;
        case RunMode::SendPassword:
            return 0;  // ended inside the option scan
    }
    gatewayFinder->SendRequest(address, msg);
    return 0;
}

}  // namespace

int RunMain(int argc, char** argv) {
    Say(VENDREL_NAME " " VENDREL_VERSION " - sets up CAN-Ethernet gateways\n");

    RunState st;
    if (argc <= 1) {
        Say("ERROR! Select mode. Use -? flag for help\n");
        return -1;
    }
    const ScanResult scan = ScanOptions(argc, argv, st);
    if (!scan.discover) return scan.exitCode;

    Say("Try to switch CAN-Ethernet switchers to bootload mode... \nPlease reboot device\n");

    if (!StartSockets()) return -1;

    gatewayFinder = std::make_unique<gateway::UDPs>();
    if (!gatewayFinder->IsListening()) {
        // A finder that cannot listen never sees a reply: waiting would never end. Its line
        // is ended here where it has no end of its own.
        if (gatewayFinder->FailureLineIsOpen()) Say("\n");
        return -1;
    }
    WaitForGateway(st);
    return Complete(st);
}

}  // namespace app
