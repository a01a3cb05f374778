#include "app/report.h"

#include <cstdio>
#include <cstring>

#include "app/interruption.h"
#include "platform/platform.h"

namespace app {

// Built on the first call and the same object from then on. RunMain resets it by assignment, so a
// reference taken earlier stays valid but sees the emptied report.
RunReport& Report() {
    static RunReport report;
    return report;
}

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

void KeepError(ErrorCode code, const std::string& line) {
    RunReport& r = Report();
    if (r.hasError) return;  // the first error is the one that ended the run
    r.hasError = true;
    r.errorCode = code;
    r.error = line;
    // Strips a whole run of line ends, so "ERROR! x\r\n" is kept as "ERROR! x".
    while (!r.error.empty() && (r.error.back() == '\n' || r.error.back() == '\r')) {
        r.error.pop_back();
    }
}

void SayError(ErrorCode code, const char* line) {
    Say(line);
    KeepError(code, line);
}

JsonOutput::JsonOutput(bool o) : on(o) {
    if (!on) return;
    // Has to happen before the first Say, or the banner would land in the JSON output; RunMain
    // therefore builds this object before it calls RunWords.
    saved = platform::DivertStdoutToStderr();
    // Even a run that a signal ends at once leaves its report.
    SetReportHandle(saved >= 0 ? saved : 1);
    KeepInterruptionReady();
}

void JsonOutput::Line(const std::string& json) {
    if (on) platform::WriteToSavedStdout(saved, json.data(), json.size());
}

bool JsonOutput::Finish(const RunReport& report) {
    // Without --json no report is owed, and true keeps RunMain from announcing a lost one.
    if (!on) return true;
    const std::string json = ReportJson(report);
    return platform::WriteToSavedStdout(saved, json.data(), json.size());
}

namespace {

// The length of the well-formed UTF-8 sequence at `p` (of `n` bytes left), or 0.
std::size_t Utf8Length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    std::size_t len = 0;
    unsigned min = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and lead bytes above 0xF4 only code points
    // past 0x10FFFF, so they fall through to 0, as stray continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    // The shift leaves the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 this gives 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    unsigned cp = c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[k] & 0x3F);
    }
    // Refuses what has the right shape but no valid value: E0 80 80 decodes to 0, below the
    // minimum 0x800, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Appends one member to an open object. The name is written as it stands and json must already be
// valid JSON, so text has to go through JsonString first; only the first member goes without a
// comma.
void Field(std::string& out, const char* name, const std::string& json, bool first = false) {
    if (!first) out += ",";
    out += "\"";
    out += name;
    out += "\":";
    out += json;
}

std::string OrNull(bool has, const std::string& text) { return has ? JsonString(text) : "null"; }

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned{c});
            out += esc;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const std::size_t len = Utf8Length(p + i, n - i);
            if (len == 0) {
                // Only the one bad byte is replaced and the scan resumes right after it, so C3 41
                // keeps its "A".
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text, i, len);
            i += len;
            continue;
        }
        ++i;
    }
    out += "\"";
    return out;
}

// Which keys appear depends on the run: a password run has "connected" in place of "request",
// "url" and "page_opened" belong to reload, and "done" and "ended" to a session of --each.
std::string ReportJson(const RunReport& r, const char* interruption) {
    std::string out = "{";
    Field(out, "mode", JsonString(r.mode), true);
    Field(out, "gateway", OrNull(!r.gateway.empty(), r.gateway));
    std::string list = "[";
    for (std::size_t i = 0; i < r.gateways.size(); ++i) {
        const GatewaySeen& g = r.gateways[i];
        if (i > 0) list += ",";
        std::string one = "{";
        Field(one, "address", JsonString(g.address), true);
        Field(one, "from", JsonString(g.from));
        Field(one, "interface", JsonString(g.interface));
        Field(one, "first_ms", std::to_string(g.firstMs));
        Field(one, "replies", std::to_string(g.replies));
        std::string senders = "[";
        for (const SenderSeen& k : g.senders) {
            std::string who = "{";
            Field(who, "from", JsonString(k.from), true);
            Field(who, "interface", JsonString(k.interface));
            Field(who, "first_ms", std::to_string(k.firstMs));
            Field(who, "replies", std::to_string(k.replies));
            // The string starts as "[", so a size above 1 means that a sender is already in it.
            senders += (senders.size() > 1 ? "," : "") + who + "}";
        }
        Field(one, "senders", senders + "]");
        Field(one, "hosts", std::to_string(g.hosts));
        list += one + "}";
    }
    Field(out, "gateways", list + "]");
    Field(out, "gateways_left_out", std::to_string(r.gatewaysLeftOut));
    if (r.password) {
        Field(out, "connected", r.connected ? "true" : "false");
    } else {
        Field(out, "request",
              r.hasRequest ? "\"" + gateway::HexText(r.request, sizeof r.request) + "\""
                           : std::string("null"));
    }
    Field(out, "sent", r.sent ? "true" : "false");
    if (std::strcmp(r.mode, "reload") == 0) {
        Field(out, "url", OrNull(!r.url.empty(), r.url));
        Field(out, "page_opened", r.pageOpened ? "true" : "false");
    }
    if (r.each) {
        Field(out, "done", std::to_string(r.done));
        Field(out, "ended", OrNull(*r.ended != '\0', r.ended));
    }
    Field(out, "dry_run", r.dryRun ? "true" : "false");
    // A run cut short has no exit code yet, and its interruption takes the place of an error kept
    // earlier.
    if (interruption != nullptr) {
        Field(out, "error", JsonString(interruption));
        Field(out, "error_code", JsonString(ErrorCodeName(ErrorCode::Interrupted)));
        Field(out, "exit", "null");
    } else {
        Field(out, "error", OrNull(r.hasError, r.error));
        Field(out, "error_code", OrNull(r.hasError, ErrorCodeName(r.errorCode)));
        Field(out, "exit", std::to_string(r.exitCode));
    }
    return out + "}\n";
}

std::string GatewayLine(const std::string& address, const SenderSeen& s,
                        const std::string& firstFrom) {
    char line[256];
    std::snprintf(line, sizeof line, "%-15s  from %-15s  on %.63s  first reply at %lld ms",
                  address.c_str(), s.from.c_str(), s.interface.empty() ? "?" : s.interface.c_str(),
                  s.firstMs);
    // The clash note is added outside the fixed buffer, so it cannot be cut off by it.
    std::string text = line;
    if (s.from != firstFrom) {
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
