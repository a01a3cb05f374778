#include "sim/words.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "sim/journal.h"

namespace sim {
namespace {

bool Fail(const char* option, const char* what) {
    std::fprintf(stderr, "vendrel-sim: %s: %s\n", option, what);
    return false;
}

// A whole decimal number within [lo, hi]; nothing before or after it.
bool ReadNumber(std::string_view text, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

template <auto member>
bool TakeNumber(const SimWord& row, const char* text, Options& o) {
    long long v = 0;
    if (!ReadNumber(text, row.lo, row.hi, v)) {
        std::fprintf(stderr, "vendrel-sim: %s: expected a number from %lld to %lld, got \"%s\"\n",
                     row.name, row.lo, row.hi, text);
        return false;
    }
    o.*member = static_cast<std::remove_reference_t<decltype(o.*member)>>(v);
    return true;
}

template <auto member>
bool TakeMode(const SimWord& row, const char* text, Options& o) {
    for (const ModeName& m : row.modes) {
        if (std::strcmp(m.name, text) == 0) {
            o.*member = static_cast<std::remove_reference_t<decltype(o.*member)>>(m.value);
            return true;
        }
    }
    return Fail(row.name, "unknown mode");
}

bool TakeAddress(const SimWord& row, const char* text, Options& o) {
    platform::Ipv4 a{};
    if (!platform::ParseIpv4(text, a)) return Fail(row.name, "expected a dotted IPv4 address");
    o.addresses.push_back(a);
    return true;
}

bool TakeFile(const SimWord& row, const char* text, Options& o) {
    o.*row.path = text;
    return true;
}

bool TakeSendBack(const SimWord& row, const char* text, Options& o) {
    std::vector<std::uint8_t> payload;
    if (!ParseHex(text, payload)) return Fail(row.name, "expected hex digits, two a byte");
    if (payload.size() > static_cast<std::size_t>(tcplink::FrameCodec::kMaxPayload)) {
        return Fail(row.name, "more than one frame can carry");
    }
    o.sendBack.push_back(std::move(payload));
    return true;
}

bool TakeVerbose(const SimWord&, const char*, Options& o) {
    o.verbose = true;
    return true;
}

constexpr ModeName kHostileModes[] = {
    {"short", static_cast<int>(HostileMode::Short)},
    {"not-aa", static_cast<int>(HostileMode::NotAa)},
    {"oversized", static_cast<int>(HostileMode::Oversized)},
    {"flood", static_cast<int>(HostileMode::Flood)},
};

constexpr ModeName kTcpModes[] = {
    {"normal", static_cast<int>(TcpMode::Normal)},
    {"junk", static_cast<int>(TcpMode::Junk)},
    {"overlong", static_cast<int>(TcpMode::Overlong)},
    {"burst101", static_cast<int>(TcpMode::Burst101)},
    {"close", static_cast<int>(TcpMode::Close)},
    {"reset", static_cast<int>(TcpMode::Reset)},
};

constexpr long long kMaxDelayMs = 3600000;
constexpr std::span<const ModeName> kNoModes;

using K = WordKind;

const SimWord kWords[] = {
    {"--address", K::Address, "A.B.C.D", true, false, 0, 0, kNoModes, nullptr,
     "address reported in replies; again for each further gateway\n"
     "(127.0.0.1)",
     TakeAddress},
    {"--delay-ms", K::Number, "N", false, false, 0, kMaxDelayMs, kNoModes, nullptr,
     "the reboot: first boot-load request to first answer, 0..3600000\n"
     "(500)",
     TakeNumber<&Options::delayMs>},
    {"--replies", K::Number, "N", false, false, 1, kMaxRepliesPerRequest, kNoModes, nullptr,
     "replies per boot-load request and gateway, 1..1000 (1)", TakeNumber<&Options::replies>},
    {"--reply-size", K::Number, "N", false, false, kMinReplySize, kMaxReplySize, kNoModes, nullptr,
     "bytes in each reply, 24..65507 (24)", TakeNumber<&Options::replySize>},
    {"--hostile", K::Mode, "MODE", false, true, 0, 0, kHostileModes, nullptr,
     "hostile datagrams before each reply: short, not-aa, oversized,\n"
     "flood (none)",
     TakeMode<&Options::hostile>},
    {"--hostile-count", K::Number, "N", false, false, 0, kMaxHostileCount, kNoModes, nullptr,
     "hostile datagrams before each reply, 0..100000 (10)", TakeNumber<&Options::hostileCount>},
    {"--udp-port", K::Number, "N", false, false, 1, 65535, kNoModes, nullptr,
     "where requests are taken, 1..65535 (50026)", TakeNumber<&Options::udpPort>},
    {"--reply-port", K::Number, "N", false, false, 1, 65535, kNoModes, nullptr,
     "where replies go on the requester's host, 1..65535 (50027)", TakeNumber<&Options::replyPort>},
    {"--http-port", K::Number, "N", false, false, 0, 65535, kNoModes, nullptr,
     "the status page, 0 for none (80)", TakeNumber<&Options::httpPort>},
    {"--tcp-port", K::Number, "N", false, false, 0, 65535, kNoModes, nullptr,
     "the framed link, 0 for none (50023)", TakeNumber<&Options::tcpPort>},
    {"--send-back", K::Hex, "HEX", true, false, 0, 0, kNoModes, nullptr,
     "a payload of at most 128 bytes framed and sent on each accepted\n"
     "link; again for more (none)",
     TakeSendBack},
    {"--tcp-mode", K::Mode, "MODE", false, false, 0, 0, kTcpModes, nullptr,
     "on each link: normal, junk, overlong, burst101, close, reset\n"
     "(normal)",
     TakeMode<&Options::tcpMode>},
    {"--max-connections", K::Number, "N", false, false, 1, kMaxConnections, kNoModes, nullptr,
     "connections served at once on each of the TCP and HTTP ports;\n"
     "later ones wait to be accepted, 1..64 (8)",
     TakeNumber<&Options::maxConnections>},
    {"--idle-ms", K::Number, "N", false, false, 1, kMaxDelayMs, kNoModes, nullptr,
     "a link that brings nothing for N ms is closed, 1..3600000 (10000)",
     TakeNumber<&Options::idleMs>},
    {"--stall-ms", K::Number, "N", false, false, 1, kMaxDelayMs, kNoModes, nullptr,
     "a link whose bytes make no whole frame for N ms is closed,\n"
     "1..3600000 (10000)",
     TakeNumber<&Options::stallMs>},
    {"--log", K::File, "FILE", false, false, 0, 0, kNoModes, &Options::logPath,
     "the log, one JSON object a line (none)", TakeFile},
    {"--capture", K::File, "FILE", false, false, 0, 0, kNoModes, &Options::capturePath,
     "the raw TCP bytes received, JSON lines; test values only (none)", TakeFile},
    {"--log-limit", K::Number, "BYTES", false, false, kMinLogLimit, kMaxLogLimit, kNoModes, nullptr,
     "the log and the capture each stop at this size and count what\n"
     "they drop, 4096..1099511627776 (67108864)",
     TakeNumber<&Options::logLimit>},
    {"--state", K::File, "FILE", false, false, 0, 0, kNoModes, &Options::statePath,
     "the device state as one JSON object (none)", TakeFile},
    {"--ready-file", K::File, "FILE", false, false, 0, 0, kNoModes, &Options::readyPath,
     "created once the sim answers (none)\n"
     "(the four files must be four: one named twice is refused)",
     TakeFile},
    {"--run-ms", K::Number, "N", false, false, 1, 24 * 3600 * 1000, kNoModes, nullptr,
     "ends by itself after N ms, 1..86400000 (60000)", TakeNumber<&Options::runMs>},
    {"--verbose", K::Flag, nullptr, false, false, 0, 0, kNoModes, nullptr,
     "a line on standard output for each request, reply and link", TakeVerbose},
    {"--help", K::Help, nullptr, false, false, 0, 0, kNoModes, nullptr, "this text", nullptr},
    {"--version", K::Version, nullptr, false, false, 0, 0, kNoModes, nullptr, "the version",
     nullptr},
};

constexpr std::string_view kProgram = "vendrel-sim";
constexpr std::size_t kSynopsisWidth = 90;  // the synopsis's lines, at most
constexpr std::size_t kHelpColumn = 25;     // where an option's text begins in --help

constexpr const char* kHelpHead =
    "\n"
    "A simulated CAN-Ethernet gateway: the device's side of the UDP requests and replies, the\n"
    "web page and the framed TCP link of vendrel. Run it on loopback or in a private network\n"
    "namespace.\n"
    "\n";

constexpr const char* kHelpTail =
    "\n"
    "The access value of password messages comes from VENDREL_SIM_ACCESS_VALUE: 0x and 1 to 8\n"
    "hex digits, or a decimal number up to 4294967295.\n"
    "Exit codes: 0 after its run time or SIGTERM/SIGINT, 1 when it cannot start, 2 for a bad\n"
    "option or access value.\n";

// "[--hostile short|not-aa|oversized|flood]", "[--address A.B.C.D]...", "[--verbose]".
std::string SynopsisEntry(const SimWord& w) {
    std::string e = std::string("[") + w.name;
    if (w.listed) {
        for (std::size_t k = 0; k < w.modes.size(); ++k)
            e.append(k == 0 ? " " : "|").append(w.modes[k].name);
    } else if (w.value != nullptr) {
        e.append(" ").append(w.value);
    }
    return e.append(w.again ? "]..." : "]");
}

}  // namespace

std::span<const SimWord> SimWords() { return kWords; }

const SimWord* FindSimWord(const char* word) {
    for (const SimWord& w : kWords)
        if (std::strcmp(w.name, word) == 0) return &w;
    return nullptr;
}

std::span<const ModeName> HostileModes() { return kHostileModes; }
std::span<const ModeName> TcpModes() { return kTcpModes; }

const char* HostileName(HostileMode m) {
    for (const ModeName& n : kHostileModes)
        if (n.value == static_cast<int>(m)) return n.name;
    return "none";
}

std::string SynopsisText() {
    const std::string head = "usage: " + std::string(kProgram) + " ";
    std::string out = head, ends;
    std::size_t column = head.size();  // where the last line ends
    for (const SimWord& w : kWords) {
        if (w.kind == K::Help || w.kind == K::Version) {
            ends.append(ends.empty() ? "" : " | ").append(w.name);
            continue;
        }
        const std::string e = SynopsisEntry(w);
        if (column > head.size() && column + 1 + e.size() > kSynopsisWidth) {
            out.append("\n").append(head.size(), ' ');
            column = head.size();
        } else if (column > head.size()) {
            out.append(" ");
            ++column;
        }
        out.append(e);
        column += e.size();
    }
    out.append("\n").append(std::string(head.size() - kProgram.size() - 1, ' '));
    return out.append(kProgram).append(" ").append(ends).append("\n");
}

std::string HelpText() {
    std::string out = SynopsisText() + kHelpHead;
    for (const SimWord& w : kWords) {
        std::string name = std::string("  ") + w.name;
        if (w.value != nullptr) name.append(" ").append(w.value);
        name.append(name.size() < kHelpColumn ? kHelpColumn - name.size() : 1, ' ');
        out.append(name);
        for (const char *p = w.help, *nl = nullptr; p != nullptr; p = nl ? nl + 1 : nullptr) {
            nl = std::strchr(p, '\n');
            if (p != w.help) out.append(kHelpColumn, ' ');
            out.append(p, nl ? static_cast<std::size_t>(nl - p) : std::strlen(p)).append("\n");
        }
    }
    return out.append(kHelpTail);
}

}  // namespace sim
