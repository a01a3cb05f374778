#include "app/flow/run.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/cli/long_options.h"
#include "app/cli/read_command.h"
#include "app/cli/scan.h"
#include "app/cli/usage.h"
#include "app/cli/words.h"
#include "app/flow/discovery.h"
#include "app/flow/dry_run.h"
#include "app/flow/each_run.h"
#include "app/flow/password.h"
#include "app/flow/reach.h"
#include "app/output/interruption.h"
#include "app/output/report.h"
#include "app/output/status_line.h"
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
int OpenGatewayPage(RunState& st, bool json, RunReport& report, const char* address,
                    unsigned arrivedOn) {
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
    KeepInterruptionReady(report);
    if (!page.opened) {
        // The open text has no line end; on a terminal, and under --json where it goes to
        // standard error too, the line must not run on from it.
        const bool sameStream = json || platform::StderrIsTerminal();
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
int Complete(RunState& st, const LongOptions& o, RunReport& report, const char* address,
             unsigned arrivedOn) {
    if (st.mode == RunMode::Reload) return OpenGatewayPage(st, o.json, report, address, arrivedOn);
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends != Sends::Once) {
        // "-reset": its command went out with every discovery request. When none did, the run
        // has not done what it was asked.
        if (report.sent) return 0;
        KeepError(report, ErrorCode::Send, Finder().LastSendFailure());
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
    KeepInterruptionReady(report);
    if (report.sent) return 0;
    // The line of the failed send is printed; the run has not done what it was asked.
    KeepError(report, ErrorCode::Send, Finder().LastSendFailure());
    return -1;
}

// What reading the words had to say, in its order.
void SaySaid(const Command& c, RunReport& report) {
    for (const Said& line : c.said) {
        switch (line.as) {
            case Said::As::Error:
                SayError(report, ErrorCode::Usage, line.text.c_str());
                break;
            case Said::As::ErrorText:
                Say(line.text.c_str());
                KeepError(report, ErrorCode::Usage, line.text);
                report.error = line.text.substr(0, line.text.size() - 1);
                break;
            case Said::As::Note:
                Notice(line.text);
                break;
        }
    }
}

// One gateway: the interfaces checked, the words passed over named, then the dry run, or
// discovery and the completion.
int RunGateway(Command& c, RunReport& report) {
    RunState& st = c.values;
    const LongOptions& o = c.options;
    KeepInterruptionReady(report);
    if (!CheckInterfaces(o, report)) return -1;
    for (const std::string& note : c.passedOver) Notice(note);
    if (o.dryRun) {
        Say(DryRunText(st).c_str());
        report.hasRequest = st.mode != RunMode::Reload;
        std::memcpy(report.request, st.msg, sizeof report.request);
        return 0;
    }

    char address[gateway::kAddressTextSize];
    unsigned arrivedOn = 0;
    if (!Discover(st, o, report, address, arrivedOn)) return -1;
    return Complete(st, o, report, address, arrivedOn);
}

int RunCommandAfterBanner(Command& c, RunReport& report, JsonOutput& json) {
    report.mode = c.reportName;
    report.password = c.password;
    report.each = c.each;
    report.dryRun = c.reportsDryRun;
    SaySaid(c, report);
    switch (c.kind) {
        case RunKind::Refused:
            return -1;
        case RunKind::Usage:
            Say((HelpText() + UsageRestText()).c_str());
            return 0;
        case RunKind::Version:
            return 0;
        case RunKind::OptionHelp:
            Say(HelpText().c_str());
            // "-?" ends with -1 as described though nothing failed: the report says why.
            KeepError(report, ErrorCode::Help, "-? prints the help and ends the run with -1");
            return -1;
        case RunKind::List:
            return RunList(c, report);
        case RunKind::Session:
            return RunEach(c, report, json);
        case RunKind::Password:
            return RunPasswordCommand(c, report);
        case RunKind::Gateway:
            break;
    }
    return RunGateway(c, report);
}

}  // namespace

int RunCommand(Command& c) {
    // The run's report, handed down to the flows that fill it; what an interruption leaves is
    // made ready from it as the run goes (KeepInterruptionReady).
    RunReport report;
    if (c.options.quiet) BeQuiet();
    JsonOutput json(c.options.json);
    // Even a run that a signal ends at once leaves its report.
    SetReportHandle(json.ReportHandle());
    if (ReportIsKept()) KeepInterruptionReady(report);
    Say(VENDREL_NAME " " VENDREL_VERSION " - sets up CAN-Ethernet gateways\n");
    int code = RunCommandAfterBanner(c, report, json);
    report.exitCode = code;
    // An interruption from here on waits until the report is written, then ends the process.
    platform::HoldInterruptions();
    if (!json.Finish(report)) {
        std::fputs(platform::kReportLostLine, stderr);
        std::fflush(stderr);
        // A run whose report was lost ends with -1, as an interruption's lost report does,
        // even when a stop signal came while it was being written.
        return -1;
    }
    platform::ReleaseInterruptions();
    return code;
}

int RunMain(int argc, char** argv) {
    Command c = ReadCommand(argc, argv);
    return RunCommand(c);
}

}  // namespace app
