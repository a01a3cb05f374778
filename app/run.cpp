#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/dry_run.h"
#include "app/each_run.h"
#include "app/long_options.h"
#include "app/options.h"
#include "app/reach.h"
#include "app/report.h"
#include "app/run_words.h"
#include "app/sockets.h"
#include "app/usage.h"
#include "app/words.h"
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

    // `names`, when not empty, are the interfaces chosen with --interface; `found`, when not
    // negative, the gateways a list has found.
    void Update(long requests, int interfaces, const std::string& names, long found) {
        if (!shown) return;
        const auto now = Clock::now();
        if (now < next) return;
        next += std::chrono::seconds(1);
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
        char where[48];
        if (!names.empty()) {
            std::snprintf(where, sizeof where, "on %.44s", names.c_str());
        } else if (interfaces > 0) {
            std::snprintf(where, sizeof where, "on %d interface%s", interfaces,
                          interfaces == 1 ? "" : "s");
        } else {
            std::snprintf(where, sizeof where, "by the default route");
        }
        char line[160];
        int len =
            std::snprintf(line, sizeof line, "Waiting for a gateway: %lld s, %ld requests sent %s",
                          seconds, requests, where);
        if (found >= 0) {
            len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len),
                                 ", %ld gateway%s found", found, found == 1 ? "" : "s");
        }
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

    // Blanks the line before another line is written to the terminal; the next Update draws
    // it again at once.
    void Hide() {
        if (!shown || width == 0) return;
        std::fputs(erase, stderr);
        std::fflush(stderr);
        next = Clock::now();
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
    char erase[192] = {};  // what blanks the widest line written
    Clock::time_point start, next;
};

// Broadcasts the discovery requests every cycle until a gateway has answered, or with
// `wholeTime` until the bound of --timeout. False when the bound passed with no reply counted.
// With `list`, each gateway's line is printed the moment it is first seen.
bool WaitForGateway(RunState& st, const LongOptions& o, bool wholeTime, ListLines* list = nullptr) {
    std::uint8_t* msg = st.msg;
    WaitStatus status;
    long requests = 0;
    std::size_t named = 0;
    bool saidCut = false;
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(o.timeoutMs);
    RunReport& report = Report();
    const OptionWord& row = WordOfMode(st.mode);
    for (;;) {
        platform::SleepMs(kCyclePauseMs);
        msg[GatewayRequest::kCommand] = gateway::CmdBootload;
        gatewayFinder->SendBroadcastRequest(msg);
        ++requests;
        if (row.sends == Sends::EveryCycle) {
            msg[GatewayRequest::kCommand] = row.command;
            gatewayFinder->SendBroadcastRequest(msg);
            ++requests;
            if (!report.sent) {
                report.hasRequest = true;
                std::memcpy(report.request, msg, sizeof report.request);
                report.sent = gatewayFinder->LastSendWentOut();
            }
        }
        SayInterfacesCut(*gatewayFinder, saidCut);
        // The count is read first: every address noted before the counted reply is named.
        const bool answered = gatewayFinder->GetReplyCount() != 0;
        NameOthers(*gatewayFinder, o, named);
        if (list != nullptr) {
            const std::string lines = list->NewLines(*gatewayFinder);
            if (!lines.empty()) {
                status.Hide();
                Say(lines.c_str());
            }
        }
        if (answered && !wholeTime) return true;
        if (o.timeoutMs > 0 && std::chrono::steady_clock::now() - start >= bound) return answered;
        status.Update(requests, gatewayFinder->LastInterfaceCount(),
                      o.interfaces.empty() ? "" : gatewayFinder->LastInterfaceNames(),
                      list != nullptr ? static_cast<long>(list->Listed()) : -1);
    }
}

// The end of a "-reload" run: the page of the gateway at `address`, whose reply came in on the
// interface `arrivedOn`, is asked for between the two pauses.
int OpenGatewayPage(RunState& st, const char* address, unsigned arrivedOn) {
    RunReport& report = Report();
    SayIfOffHostNetworks(address, arrivedOn);
    Say("        CAN-Ethernet gateway is switched to bootload mode\n");
    SayWithAddress("IP = %s", address);
    platform::SleepMs(kBootloadPauseMs);
    std::snprintf(st.string, sizeof st.string, "http://%s", address);
    // The opener is waited for within the pause that follows it anyway: one that fails ends at
    // once, and the pause keeps its length.
    const auto opening = std::chrono::steady_clock::now();
    const platform::OpenResult page = platform::OpenUrl(st.string, kBootloadPauseMs);
    platform::CleanupSocketLibrary();
    report.url = st.string;
    report.pageOpened = page.opened;
    if (!page.opened) {
        // The open text has no line end; on a terminal, and under --json where it goes to
        // standard error too, the line must not run on from it.
        const bool sameStream = st.longs->json || platform::StderrIsTerminal();
        std::fputs(PageNotOpenedLine(st.string, page, sameStream).c_str(), stderr);
        std::fflush(stderr);
    }
    const auto spent = std::chrono::steady_clock::now() - opening;
    const auto pause = std::chrono::milliseconds(kBootloadPauseMs);
    if (spent < pause) {
        platform::SleepMs(static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(pause - spent).count()));
    }
    return 0;
}

int Complete(RunState& st) {
    // One copy of the address serves the printed line and the destination alike, so a second
    // gateway answering meanwhile cannot make the run report one device and configure another.
    char address[gateway::kAddressTextSize];
    unsigned arrivedOn = 0;  // the interface the reply came in on, which the command leaves by
    gatewayFinder->GetGatewayIp(address, &arrivedOn);
    RunReport& report = Report();
    report.gateway = address;
    CollectGateways(*gatewayFinder, report);
    SayGatewaysSeen(report, st.mode);
    SayLeftOut(report);

    if (st.mode == RunMode::Reload) return OpenGatewayPage(st, address, arrivedOn);
    const OptionWord& row = WordOfMode(st.mode);
    // "-reset": its command went out with every discovery request.
    if (row.sends != Sends::Once) return 0;
    // Said before the completion text, which has no line end.
    SayIfSentByRouting(address, arrivedOn);
    SayWithAddress(row.completion, address);
    ComposeCommand(st);
    report.hasRequest = true;
    std::memcpy(report.request, st.msg, sizeof report.request);
    gatewayFinder->SendRequest(address, st.msg, arrivedOn);
    report.sent = gatewayFinder->LastSendWentOut();
    return 0;
}

}  // namespace

bool StartFinder(const LongOptions& o) {
    gatewayFinder = std::make_unique<gateway::UDPs>(gateway::FinderEndpoints{}, Choice(o));
    if (gatewayFinder->IsListening()) return true;
    // A finder that cannot listen never sees a reply: waiting would never end. Its line is
    // ended here where it has no end of its own.
    if (gatewayFinder->FailureLineIsOpen()) Say("\n");
    RunReport& report = Report();
    report.hasError = true;
    report.error = gatewayFinder->SetupFailure();
    return false;
}

extern const char* const kDiscoveryLine =
    "Try to switch CAN-Ethernet switchers to bootload mode... \nPlease reboot device\n";

namespace {

// --list: a boot-load discovery for the whole bound, one line per gateway the moment it
// answers, then how many answered.
int RunList(int argc, RunState& st, const LongOptions& given) {
    RunReport& report = Report();
    report.mode = "list";
    if (argc > 1) {
        SayError("ERROR! --list is a run of its own: give it without option words\n");
        return -1;
    }
    if (!CheckChoice(st.mode, given)) return -1;
    if (given.dryRun) {
        Say(DryRunText(st).c_str());
        return 0;
    }
    LongOptions o = given;
    if (o.timeoutMs == 0) {
        o.timeoutMs = kListTimeoutMs;
        o.timeoutText = std::to_string(kListTimeoutMs / 1000);
    }
    Say(kDiscoveryLine);
    if (!StartSockets()) return -1;
    if (!StartFinder(o)) return -1;
    ListLines list;
    WaitForGateway(st, o, true, &list);
    // The replies of the last cycle, seen after the bound.
    Say(list.NewLines(*gatewayFinder).c_str());
    CollectGateways(*gatewayFinder, report);
    platform::CleanupSocketLibrary();
    Say(list.Closing().c_str());
    SayLeftOut(report);
    if (list.Listed() > 0) return 0;
    SayError(NoGatewayLine(o).c_str());
    return -1;
}

int RunWords(Extracted& words, JsonOutput& json) {
    Say(VENDREL_NAME " " VENDREL_VERSION " - sets up CAN-Ethernet gateways\n");
    RunReport& report = Report();
    // Asked for help: the usage, or the banner alone as the version line; nothing is sent.
    if (words.help != HelpKind::None) {
        report.mode = words.help == HelpKind::Version ? "version" : "help";
        if (words.help == HelpKind::Usage) {
            PrintHelp();
            PrintUsageRest();
        }
        return 0;
    }
    if (!words.error.empty()) {
        SayError(words.error.c_str());
        return -1;
    }
    const LongOptions& o = words.options;
    const int argc = words.Argc();
    char** argv = words.Argv();
    RunState st;
    st.longs = &o;
    report.dryRun = o.dryRun;
    if (!o.each && (o.count != 0 || !o.planPath.empty())) {
        SayError("ERROR! --count and --plan belong to --each: give --each too\n");
        return -1;
    }
    if (o.each) return RunEach(words, json);
    if (o.list) return RunList(argc, st, o);
    if (argc <= 1) {
        SayError("ERROR! Select mode. Use -? flag for help\n");
        return -1;
    }
    const ScanResult scan = ScanOptions(argc, argv, st);
    const OptionWord& selected = scan.by != nullptr ? *scan.by : WordOfMode(st.mode);
    report.mode = selected.reportName;
    report.password = selected.mode == RunMode::SendPassword && !selected.help;
    if (!scan.discover) return scan.exitCode;
    if (!CheckChoice(st.mode, o)) return -1;
    WarnPassedOver(words, st.mode);
    if (o.dryRun) {
        Say(DryRunText(st).c_str());
        report.hasRequest = st.mode != RunMode::Reload;
        std::memcpy(report.request, st.msg, sizeof report.request);
        return 0;
    }

    Say(kDiscoveryLine);

    if (!StartSockets()) return -1;
    if (!StartFinder(o)) return -1;
    if (!WaitForGateway(st, o, false)) {
        CollectGateways(*gatewayFinder, report);
        SayLeftOut(report);
        SayError(NoGatewayLine(o).c_str());
        return -1;
    }
    return Complete(st);
}

}  // namespace

int RunMain(int argc, char** argv) {
    Report() = RunReport{};
    Extracted words = ExtractLongOptions(argc, argv);
    JsonOutput json(words.options.json);
    const int code = RunWords(words, json);
    Report().exitCode = code;
    json.Finish(Report());
    return code;
}

}  // namespace app
