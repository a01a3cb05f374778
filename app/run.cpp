#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/discovery.h"
#include "app/dry_run.h"
#include "app/each_run.h"
#include "app/input_hints.h"
#include "app/interruption.h"
#include "app/long_options.h"
#include "app/options.h"
#include "app/reach.h"
#include "app/report.h"
#include "app/status_line.h"
#include "app/usage.h"
#include "app/words.h"
#include "platform/platform.h"
#include "vendrel/version.h"

namespace app {
namespace {

constexpr unsigned kBootloadPauseMs = 2000;

void SayWithAddress(const char* format, const char* address) {
    std::printf(format, address);
    std::fflush(stdout);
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
    // A signal in the pause that follows leaves the page step as it went.
    KeepInterruptionReady();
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

// What the run does with the gateway that answered at `address`, its reply in on the interface
// `arrivedOn`.
int Complete(RunState& st, const char* address, unsigned arrivedOn) {
    if (st.mode == RunMode::Reload) return OpenGatewayPage(st, address, arrivedOn);
    const OptionWord& row = WordOfMode(st.mode);
    RunReport& report = Report();
    if (row.sends != Sends::Once) {
        // "-reset": its command went out with every discovery request. When none did, the run
        // has not done what it was asked.
        if (report.sent) return 0;
        KeepError(ErrorCode::Send, Finder().LastSendFailure());
        return -1;
    }
    // Said before the completion text, which has no line end.
    SayIfSentByRouting(address, arrivedOn);
    SayWithAddress(row.completion, address);
    ComposeCommand(st);
    report.hasRequest = true;
    std::memcpy(report.request, st.msg, sizeof report.request);
    Finder().SendRequest(address, st.msg, arrivedOn);
    report.sent = Finder().LastSendWentOut();
    KeepInterruptionReady();
    if (report.sent) return 0;
    // The line of the failed send is printed; the run has not done what it was asked.
    KeepError(ErrorCode::Send, Finder().LastSendFailure());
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
        SayError(ErrorCode::Usage, words.error.c_str());
        return -1;
    }
    const LongOptions& o = words.options;
    const int argc = words.Argc();
    char** argv = words.Argv();
    RunState st;
    st.longs = &o;
    report.dryRun = o.dryRun;
    if (!o.each && (o.count != 0 || !o.planPath.empty())) {
        SayError(ErrorCode::Usage, "ERROR! --count and --plan belong to --each: give --each too\n");
        return -1;
    }
    if (o.each) return RunEach(words, json);
    if (o.list) return RunList(argc, st, o);
    if (argc <= 1) {
        SayError(ErrorCode::Usage, "ERROR! Select mode. Use -? flag for help\n");
        return -1;
    }
    const ScanResult scan = ScanOptions(argc, argv, st);
    const OptionWord& selected = scan.by != nullptr ? *scan.by : WordOfMode(st.mode);
    report.mode = selected.reportName;
    report.password = selected.mode == RunMode::SendPassword && !selected.help;
    if (!scan.discover) {
        // "-?" ends with -1 as described though nothing failed: the report says why all the same.
        if (selected.help && scan.exitCode != 0)
            KeepError(ErrorCode::Help, "-? prints the help and ends the run with -1");
        return scan.exitCode;
    }
    KeepInterruptionReady();
    if (!CheckChoice(st.mode, o)) return -1;
    WarnPassedOver(words, st.mode);
    if (o.dryRun) {
        Say(DryRunText(st).c_str());
        report.hasRequest = st.mode != RunMode::Reload;
        std::memcpy(report.request, st.msg, sizeof report.request);
        return 0;
    }

    char address[gateway::kAddressTextSize];
    unsigned arrivedOn = 0;
    if (!Discover(st, o, address, arrivedOn)) return -1;
    return Complete(st, address, arrivedOn);
}

}  // namespace

int RunMain(int argc, char** argv) {
    Report() = RunReport{};
    Extracted words = ExtractLongOptions(argc, argv);
    if (words.options.quiet) BeQuiet();
    JsonOutput json(words.options.json);
    int code = RunWords(words, json);
    Report().exitCode = code;
    // An interruption from here on waits until the report is written, then ends the process.
    platform::HoldInterruptions();
    if (!json.Finish(Report())) {
        std::fputs(platform::kReportLostLine, stderr);
        std::fflush(stderr);
        // A run whose report was lost ends with -1, as an interruption's lost report does,
        // even when a stop signal came while it was being written.
        return -1;
    }
    platform::ReleaseInterruptions();
    return code;
}

}  // namespace app
