/*
 * Reads the command line from left to right into an Options, stopping at the first error with one
 * line on standard error. Each value goes through a helper that checks its range or looks up its
 * name, and stores it only when it is good. After the last option, the address list gets its
 * default and the four file paths are compared in pairs. That happens before main opens any of
 * them, so a clash is refused before a file is emptied.
 */
#include "sim/options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#include "sim/journal.h"

namespace sim {
namespace {

// Returns false in every case, so a caller can report and give up in one statement.
bool Fail(const char* option, const char* what) {
    std::fprintf(stderr, "vendrel-sim: %s: %s\n", option, what);
    return false;
}

// A whole decimal number within [lo, hi]; nothing before or after it.
bool ReadNumber(std::string_view text, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that is no digit, so "10x" leaves `end` short of the
    // text and fails. A number too large for long long sets `ec`. On failure `out` keeps its old
    // value.
    if (ec != std::errc{} || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

template <class T>
bool ReadInto(const char* option, const char* text, long long lo, long long hi, T& out) {
    long long v = 0;
    if (!ReadNumber(text, lo, hi, v)) {
        std::fprintf(stderr, "vendrel-sim: %s: expected a number from %lld to %lld, got \"%s\"\n",
                     option, lo, hi, text);
        return false;
    }
    // The cast loses nothing as long as the caller's range fits T: the ports are std::uint16_t and
    // pass 65535 as their upper end.
    out = static_cast<T>(v);
    return true;
}

// The value is a plain int so that one table type serves both enums; ReadMode casts it back.
struct Named {
    const char* name;
    int value;
};

// There is no entry for None: it is the default, and "--hostile none" is refused as an unknown
// mode.
constexpr Named kHostileModes[] = {
    {"short", static_cast<int>(HostileMode::Short)},
    {"not-aa", static_cast<int>(HostileMode::NotAa)},
    {"oversized", static_cast<int>(HostileMode::Oversized)},
    {"flood", static_cast<int>(HostileMode::Flood)},
};

constexpr Named kTcpModes[] = {
    {"normal", static_cast<int>(TcpMode::Normal)},
    {"junk", static_cast<int>(TcpMode::Junk)},
    {"overlong", static_cast<int>(TcpMode::Overlong)},
    {"burst101", static_cast<int>(TcpMode::Burst101)},
    {"close", static_cast<int>(TcpMode::Close)},
    {"reset", static_cast<int>(TcpMode::Reset)},
};

// The match is exact, case included. Nothing checks that the table belongs to `Mode`, so a caller
// must pair the two correctly.
template <class Mode, std::size_t N>
bool ReadMode(const char* option, const char* text, const Named (&modes)[N], Mode& out) {
    for (const Named& m : modes) {
        if (std::strcmp(m.name, text) == 0) {
            out = static_cast<Mode>(m.value);
            return true;
        }
    }
    return Fail(option, "unknown mode");
}

// Whether two paths name one file: the same file where both exist (a hard or symbolic link
// too), else the same path once made absolute and free of ".", ".." and links.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    // An error here means the files could not be compared on disk, as when neither exists yet; the
    // paths then decide.
    if (!ec) return same;
    // Made absolute first, because weakly_canonical may leave a relative path relative when its
    // file does not exist. From /tmp, "a.log" and "./a.log" both become /tmp/a.log.
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    // When a path cannot be resolved, only the same spelling counts as the same file.
    if (ec) return a == b;
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    if (ec) return a == b;
    return pa == pb;
}

bool FilesAreDistinct(const Options& o) {
    const struct {
        const char* option;
        const std::string& path;
    } files[] = {{"--log", o.logPath},
                 {"--capture", o.capturePath},
                 {"--state", o.statePath},
                 {"--ready-file", o.readyPath}};
    // Each pair is compared once: four files make six pairs.
    for (std::size_t i = 0; i < std::size(files); ++i) {
        for (std::size_t j = i + 1; j < std::size(files); ++j) {
            // An empty path means the option was not given, and two of those are no clash.
            if (files[i].path.empty() || files[j].path.empty()) continue;
            if (!SameFile(files[i].path, files[j].path)) continue;
            std::fprintf(stderr, "vendrel-sim: %s %s: the same file as %s %s\n", files[j].option,
                         files[j].path.c_str(), files[i].option, files[i].path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& out) {
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--help") == 0) {
            out.help = true;
            return true;
        }
        if (std::strcmp(opt, "--version") == 0) {
            out.version = true;
            return true;
        }
        if (std::strcmp(opt, "--verbose") == 0) {
            out.verbose = true;
            continue;
        }
        // Tested before the name is looked up, so an unknown option standing last ends here too;
        // hence the double wording.
        if (i + 1 >= argc) return Fail(opt, "unknown option or missing value");
        // Whatever comes next is the value, even if it looks like an option: "--log --verbose"
        // logs to a file named "--verbose".
        const char* val = argv[++i];
        // As a string_view, == compares the characters; on the bare pointers it would compare
        // addresses.
        std::string_view o = opt;
        if (o == "--address") {
            platform::Ipv4 a{};
            if (!platform::ParseIpv4(val, a)) return Fail(opt, "expected a dotted IPv4 address");
            out.addresses.push_back(a);
        } else if (o == "--delay-ms") {
            if (!ReadInto(opt, val, 0, 3600000, out.delayMs)) return false;
        } else if (o == "--replies") {
            if (!ReadInto(opt, val, 1, kMaxRepliesPerRequest, out.replies)) return false;
        } else if (o == "--reply-size") {
            if (!ReadInto(opt, val, kMinReplySize, kMaxReplySize, out.replySize)) return false;
        } else if (o == "--hostile") {
            if (!ReadMode(opt, val, kHostileModes, out.hostile)) return false;
        } else if (o == "--hostile-count") {
            if (!ReadInto(opt, val, 0, kMaxHostileCount, out.hostileCount)) return false;
        } else if (o == "--udp-port") {
            if (!ReadInto(opt, val, 1, 65535, out.udpPort)) return false;
        } else if (o == "--reply-port") {
            if (!ReadInto(opt, val, 1, 65535, out.replyPort)) return false;
        } else if (o == "--http-port") {
            // Unlike the UDP ports, this one may be 0, which main takes as "do not start this
            // side".
            if (!ReadInto(opt, val, 0, 65535, out.httpPort)) return false;
        } else if (o == "--tcp-port") {
            if (!ReadInto(opt, val, 0, 65535, out.tcpPort)) return false;
        } else if (o == "--log") {
            // A repeated option replaces the earlier value; only --address and --send-back add to
            // a list.
            out.logPath = val;
        } else if (o == "--capture") {
            out.capturePath = val;
        } else if (o == "--state") {
            out.statePath = val;
        } else if (o == "--ready-file") {
            out.readyPath = val;
        } else if (o == "--run-ms") {
            if (!ReadInto(opt, val, 1, 24 * 3600 * 1000, out.runMs)) return false;
        } else if (o == "--send-back") {
            std::vector<std::uint8_t> payload;
            if (!ParseHex(val, payload)) return Fail(opt, "expected hex digits, two a byte");
            // The limit is in bytes, not digits: "aa01" counts as two.
            if (payload.size() > static_cast<std::size_t>(tcplink::FrameCodec::kMaxPayload)) {
                return Fail(opt, "more than one frame can carry");
            }
            out.sendBack.push_back(std::move(payload));
        } else if (o == "--max-connections") {
            if (!ReadInto(opt, val, 1, kMaxConnections, out.maxConnections)) return false;
        } else if (o == "--idle-ms") {
            if (!ReadInto(opt, val, 1, 3600000, out.idleMs)) return false;
        } else if (o == "--stall-ms") {
            if (!ReadInto(opt, val, 1, 3600000, out.stallMs)) return false;
        } else if (o == "--log-limit") {
            if (!ReadInto(opt, val, kMinLogLimit, kMaxLogLimit, out.logLimit)) return false;
        } else if (o == "--tcp-mode") {
            if (!ReadMode(opt, val, kTcpModes, out.tcpMode)) return false;
        } else {
            return Fail(opt, "unknown option");
        }
    }
    // Filled in only now: as a preset first element, loopback would stay the device's own address
    // whatever was given.
    if (out.addresses.empty()) out.addresses.push_back(platform::kLoopbackAddress);
    // Checked after the loop, so the order of the options does not matter.
    return FilesAreDistinct(out);
}

}  // namespace sim
