// The simulator's option scan on arbitrary command lines: the words, one per line, each in a
// buffer of exactly its length, so a read past its NUL is out of bounds.
//
// Checks, against the reading written out below: the scan takes a line exactly when the reading
// does (a doubt only where the files may name one file, which it says so); what it took is what
// the words said, the last of a number given twice; a refusal is one line on standard error,
// and a line taken prints nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "sim/options.h"
#include "tests/support/capture_stdout.h"

namespace {

using fuzzing::Check;

// The options that take a number, written out here on their own, with their ranges.
struct Number {
    std::string_view name;
    long long lo, hi;
};
constexpr Number kNumbers[] = {
    {"--delay-ms", 0, 3600000},       {"--replies", 1, 1000},    {"--reply-size", 24, 65507},
    {"--hostile-count", 0, 100000},   {"--udp-port", 1, 65535},  {"--reply-port", 1, 65535},
    {"--http-port", 0, 65535},        {"--tcp-port", 0, 65535},  {"--run-ms", 1, 86400000},
    {"--max-connections", 1, 64},     {"--idle-ms", 1, 3600000}, {"--stall-ms", 1, 3600000},
    {"--log-limit", 4096, 1LL << 40},
};
constexpr std::string_view kHostile[] = {"short", "not-aa", "oversized", "flood"};
constexpr std::string_view kTcp[] = {"normal", "junk", "overlong", "burst101", "close", "reset"};
constexpr std::string_view kFiles[] = {"--log", "--capture", "--state", "--ready-file"};

// A whole decimal number, an optional "-" first, within [lo, hi].
bool Decimal(std::string_view t, long long lo, long long hi, long long& out) {
    const bool minus = !t.empty() && t[0] == '-';
    if (minus) t.remove_prefix(1);
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    t.remove_prefix(std::min(t.find_first_not_of('0'), t.size()));
    // 19 digits and more are beyond every range here, and beyond a long long.
    if (t.size() > 18) return false;
    long long v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    v = minus ? -v : v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

template <std::size_t N>
int IndexIn(const std::string_view (&names)[N], std::string_view w) {
    for (std::size_t k = 0; k < N; ++k)
        if (names[k] == w) return static_cast<int>(k);
    return -1;
}

bool Hex(std::string_view t) {
    if (t.size() % 2 != 0) return false;
    for (char c : t) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

// What the reading expects of the line: taken or not, and what a taken line holds.
struct Reading {
    bool taken = true;
    bool help = false, version = false, verbose = false;
    long long numbers[std::size(kNumbers)];
    bool given[std::size(kNumbers)] = {};
    int hostile = -1, tcp = -1;  // the index of the last mode given
    std::size_t addresses = 0, sendBacks = 0;
    bool addressDoubt = false;  // the OS parses dotted addresses: the reading leaves it to it
    bool filesGiven = false;
};

Reading Read(const std::vector<std::string_view>& w) {
    Reading r;
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "--help") return r.help = true, r;
        if (w[i] == "--version") return r.version = true, r;
        if (w[i] == "--verbose") {
            r.verbose = true;
            continue;
        }
        if (i + 1 >= w.size()) return r.taken = false, r;
        const std::string_view o = w[i], v = w[++i];
        bool ok = false;
        for (std::size_t k = 0; k < std::size(kNumbers); ++k) {
            if (kNumbers[k].name != o) continue;
            ok = Decimal(v, kNumbers[k].lo, kNumbers[k].hi, r.numbers[k]);
            r.given[k] = true;
            goto next;
        }
        if (o == "--hostile") {
            r.hostile = IndexIn(kHostile, v);
            ok = r.hostile >= 0;
        } else if (o == "--tcp-mode") {
            r.tcp = IndexIn(kTcp, v);
            ok = r.tcp >= 0;
        } else if (o == "--send-back") {
            ok = Hex(v) && v.size() / 2 <= 128;
            ++r.sendBacks;
        } else if (o == "--address") {
            // Taken or refused as the OS's reader says; a line after a refused one is not read.
            ++r.addresses;
            r.addressDoubt = true;
            ok = true;
        } else if (IndexIn(kFiles, o) >= 0) {
            r.filesGiven = r.filesGiven || !v.empty();
            ok = true;
        }
    next:
        if (!ok) return r.taken = false, r;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A refusal line holds a word: a pipe's buffer holds any line of an input this long.
    if (size > 16384) return 0;
    fuzzing::CommandLine line;
    line.Add("vendrel-sim");
    line.AddLines(std::string_view(reinterpret_cast<const char*>(data), size), 64);
    std::vector<char*> argv;
    std::vector<std::string_view> words;
    for (std::size_t k = 0; k < line.Size(); ++k) {
        argv.push_back(line.Word(k));
        words.emplace_back(line.Word(k));
    }
    argv.push_back(nullptr);

    sim::Options o;
    bool taken = false;
    const std::string err = testing_support::Captured(
        [&] { taken = sim::ParseOptions(static_cast<int>(words.size()), argv.data(), o); }, stderr);
    const Reading r = Read(words);

    if (taken) {
        Check(err.empty(), "a line taken prints nothing");
    } else {
        Check(err.size() > 13 && err.rfind("vendrel-sim: ", 0) == 0 && err.back() == '\n' &&
                  err.find('\n') == err.size() - 1,
              "a refusal is one line");
    }
    if (r.addressDoubt) {
        // Its number of addresses is the OS's to say; the rest is checked when both take it.
        if (!taken || !r.taken) return 0;
    } else if (taken != r.taken) {
        Check(!taken && r.taken && r.filesGiven && err.find(": the same file as ") != err.npos,
              "taken or refused as the reading says");
        return 0;
    }
    if (!taken) return 0;
    Check(o.help == r.help && o.version == r.version, "--help and --version end the scan");
    if (r.help || r.version) return 0;
    Check(o.verbose == r.verbose, "--verbose");
    Check(!o.addresses.empty(), "a gateway's address, always");
    const long long got[] = {o.delayMs,   o.replies,  o.replySize, o.hostileCount, o.udpPort,
                             o.replyPort, o.httpPort, o.tcpPort,   o.runMs,        o.maxConnections,
                             o.idleMs,    o.stallMs,  o.logLimit};
    for (std::size_t k = 0; k < std::size(kNumbers); ++k)
        Check(!r.given[k] || got[k] == r.numbers[k], "a number is the last one given");
    // The modes' indexes here are their enums' values, HostileMode::None first.
    Check(r.hostile < 0 || static_cast<int>(o.hostile) == r.hostile + 1, "the hostile mode given");
    Check(r.tcp < 0 || static_cast<int>(o.tcpMode) == r.tcp, "the TCP mode given");
    Check(o.sendBack.size() == r.sendBacks, "one payload a --send-back");
    Check(o.addresses.size() == (r.addresses == 0 ? 1 : r.addresses), "one gateway an --address");
    return 0;
}
