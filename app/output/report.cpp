#include "app/output/report.h"

#include <cstdio>
#include <cstring>

#include "json/writer.h"
#include "platform/platform.h"

namespace app {

void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

bool SaidAll() {
    // An empty write flushes standard output and fails only where nothing can be written.
    return platform::WriteToSavedStdout(-1, "", 0) && std::ferror(stdout) == 0;
}

const char* ErrorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::Usage:
            return "usage";
        case ErrorCode::NoGateway:
            return "no-gateway";
        case ErrorCode::Interface:
            return "interface";
        case ErrorCode::AccessValue:
            return "access-value";
        case ErrorCode::Startup:
            return "startup";
        case ErrorCode::Socket:
            return "socket";
        case ErrorCode::Bind:
            return "bind";
        case ErrorCode::Thread:
            return "thread";
        case ErrorCode::Send:
            return "send";
        case ErrorCode::Connect:
            return "connect";
        case ErrorCode::Interrupted:
            return "interrupted";
        case ErrorCode::Help:
            return "help";
    }
    return "usage";
}

void KeepError(RunReport& r, ErrorCode code, const std::string& line) {
    if (r.hasError) return;  // the first error is the one that ended the run
    r.hasError = true;
    r.errorCode = code;
    r.error = line;
    while (!r.error.empty() && (r.error.back() == '\n' || r.error.back() == '\r')) {
        r.error.pop_back();
    }
}

void SayError(RunReport& report, ErrorCode code, const char* line) {
    Say(line);
    KeepError(report, code, line);
}

JsonOutput::JsonOutput(bool o) : on(o) {
    if (!on) return;
    saved = platform::DivertStdoutToStderr();
}

int JsonOutput::ReportHandle() const {
    if (!on) return -1;
    return saved >= 0 ? saved : 1;
}

void JsonOutput::Line(const std::string& json) {
    if (on) platform::WriteToSavedStdout(saved, json.data(), json.size());
}

bool JsonOutput::Finish(const RunReport& report) {
    if (!on) return true;
    const std::string json = ReportJson(report);
    return platform::WriteToSavedStdout(saved, json.data(), json.size());
}

std::string JsonString(const std::string& text) { return jsonout::String(text); }

std::string ReportJson(const RunReport& r, const char* interruption) {
    jsonout::Writer w;
    w.Object().Str("mode", r.mode).StrOrNull("gateway", !r.gateway.empty(), r.gateway);
    w.List("gateways");
    for (const GatewaySeen& g : r.gateways) {
        w.Object()
            .Str("address", g.address)
            .Str("from", g.from)
            .Str("interface", g.interface)
            .StrOrNull("mac", !g.mac.empty(), g.mac)
            .Int("first_ms", g.firstMs)
            .Int("replies", g.replies);
        w.List("senders");
        for (const SenderSeen& k : g.senders) {
            w.Object()
                .Str("from", k.from)
                .Str("interface", k.interface)
                .StrOrNull("mac", !k.mac.empty(), k.mac)
                .Int("first_ms", k.firstMs)
                .Int("replies", k.replies)
                .End();
        }
        w.End().Int("hosts", g.hosts).End();
    }
    w.End().Int("gateways_left_out", r.gatewaysLeftOut);
    if (r.password) {
        w.Bool("connected", r.connected);
    } else {
        w.StrOrNull("request", r.hasRequest, gateway::HexText(r.request, sizeof r.request));
    }
    w.Bool("sent", r.sent);
    if (std::strcmp(r.mode, "reload") == 0) {
        w.StrOrNull("url", !r.url.empty(), r.url).Bool("page_opened", r.pageOpened);
    }
    if (r.each) w.Int("done", r.done).StrOrNull("ended", *r.ended != '\0', r.ended);
    w.Bool("dry_run", r.dryRun);
    if (interruption != nullptr) {
        w.Str("error", interruption)
            .Str("error_code", ErrorCodeName(ErrorCode::Interrupted))
            .Null("exit");
    } else {
        w.StrOrNull("error", r.hasError, r.error)
            .StrOrNull("error_code", r.hasError, ErrorCodeName(r.errorCode))
            .Int("exit", r.exitCode);
    }
    return w.End().Line();
}

std::string GatewayLine(const std::string& address, const SenderSeen& s,
                        const std::string& firstFrom, const std::string& firstInterface) {
    char line[256];
    std::snprintf(line, sizeof line, "%-15s  from %-15s  on %.63s  first reply at %lld ms",
                  address.c_str(), s.from.c_str(), s.interface.empty() ? "?" : s.interface.c_str(),
                  s.firstMs);
    std::string text = line;
    if (!s.mac.empty()) text += "  mac " + s.mac;
    if (s.interface != firstInterface) {
        text += "  (" + firstFrom + " on " + (firstInterface.empty() ? "?" : firstInterface) +
                " answers with this address too: reboot one at a time)";
    } else if (s.from != firstFrom) {
        text += "  (" + firstFrom + " answers with this address too: reboot one at a time)";
    }
    return text + "\n";
}

std::string ListClosingLine(std::size_t answered, std::size_t clashes, bool atLeast) {
    std::string line = (atLeast ? "at least " : "") + std::to_string(answered) +
                       (answered == 1 ? " gateway" : " gateways") + " answered";
    if (clashes > 0) {
        line += "; " + std::to_string(clashes) + (clashes == 1 ? " address is" : " addresses are") +
                " claimed by more than one host";
    }
    return line + "\n";
}

}  // namespace app
