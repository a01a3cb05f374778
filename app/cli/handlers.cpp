#include "app/cli/handlers.h"

#include <cstring>

#include "app/cli/each_devices.h"
#include "app/cli/motor_list.h"
#include "gateway/datagrams.h"

namespace app {
namespace {

std::string Line(const std::string& text) { return "ERROR! " + text + "\n"; }

// A typed value as the error lines show it: at most 40 characters.
std::string Shown(const char* text) { return std::string(text).substr(0, 40); }

bool Is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

bool FormatError(Command& c) {
    Refuse(c, kFormatError);
    return false;
}

}  // namespace

const char* const kFormatError = "ERROR! Wrong parameter format\n";

void Refuse(Command& c, const std::string& line) { c.said.push_back({Said::As::Error, line}); }

void Hint(Command& c, const std::string& line) {
    if (!line.empty()) c.said.push_back({Said::As::Note, line});
}

bool AskForHelp(RunMode, int, char**, int, Command& c) {
    c.kind = RunKind::OptionHelp;
    return false;
}

bool ReadMotorList(RunMode mode, int argc, char** argv, int i, Command& c) {
    c.values.mode = mode;
    const MotorListResult result = ParseMotorList(argc, argv, i, c.values.msg);
    if (result == MotorListOk) return true;
    Refuse(c, MotorListMessage(result));
    return false;
}

bool SetMac(RunMode mode, int, char** argv, int i, Command& c) {
    RunState& st = c.values;
    st.mode = mode;
    // Six numbers: with four, two octets of the device's MAC would be bytes nobody typed.
    if (!ReadAddressWord(argv[i + 1], st, st.mac, 6)) return FormatError(c);
    return true;
}

bool SetIp(RunMode mode, int, char** argv, int i, Command& c) {
    RunState& st = c.values;
    st.mode = mode;
    // Four numbers each: the fifth and sixth of a longer word would be dropped unseen.
    std::uint8_t* fields[] = {st.ip, st.mask, st.gw};
    for (int k = 0; k < 3; ++k) {
        if (!ReadAddressWord(argv[i + 1 + k], st, fields[k], 4)) return FormatError(c);
    }
    return true;
}

bool SetCan(RunMode mode, int, char** argv, int i, Command& c) {
    c.values.mode = mode;
    if (Is(argv[i + 1], "1000")) {
        c.values.canCode = gateway::kCan1000;
    } else if (Is(argv[i + 1], "500")) {
        c.values.canCode = gateway::kCan500;
    } else {
        Refuse(c, "ERROR! Unsupported CAN baud rate\n");
        return false;
    }
    return true;
}

bool SelectMode(RunMode mode, int, char**, int, Command& c) {
    c.values.mode = mode;
    return true;
}

bool SendPassword(RunMode mode, int, char** argv, int i, Command& c) {
    RunState& st = c.values;
    st.mode = mode;
    // The link is opened to the address as read here: four decimal numbers, so that what the
    // user typed and where the password goes can never differ (no octal or short forms). It
    // must name one host: 0.0.0.0 would connect to this one.
    if (!ReadAddressWord(argv[i + 1], st, st.ip, 4) || !gateway::IsUnicastAddress(st.ip))
        return FormatError(c);
    const std::string dotted = gateway::DottedText(st.ip, 4);  // shorter than the word read
    std::memcpy(st.string, dotted.c_str(), dotted.size() + 1);
    return true;
}

bool ParseSeconds(const char* text, unsigned& ms) {
    const char* p = text;
    unsigned long long whole = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        whole = whole * 10 + static_cast<unsigned>(*p - '0');
        if (whole > kMaxTimeoutMs / 1000) return false;
    }
    if (digits == 0) return false;
    unsigned long long total = whole * 1000;
    if (*p == '.') {
        ++p;
        int fraction = 0;
        bool rest = false;  // a nonzero digit below the millisecond
        for (; *p >= '0' && *p <= '9'; ++p, ++fraction) {
            const unsigned d = static_cast<unsigned>(*p - '0');
            if (fraction < 3) {
                static constexpr unsigned kScale[] = {100, 10, 1};
                total += d * kScale[fraction];
            } else if (d != 0) {
                rest = true;
            }
        }
        if (fraction == 0) return false;
        if (rest) ++total;
    }
    if (*p != '\0' || total == 0 || total > kMaxTimeoutMs) return false;
    ms = static_cast<unsigned>(total);
    return true;
}

std::string SecondsText(unsigned ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

std::string TakeTimeout(const char* value, LongOptions& o) {
    if (value == nullptr) return Line("--timeout needs a value: --timeout SECONDS");
    if (!ParseSeconds(value, o.timeoutMs)) {
        return Line("--timeout " + Shown(value) +
                    ": give the seconds to wait as a decimal number above 0 and at most 86400");
    }
    o.timeoutText = SecondsText(o.timeoutMs);
    return "";
}

std::string TakeInterface(const char* value, LongOptions& o) {
    if (value == nullptr || *value == '\0')
        return Line("--interface needs a value: --interface NAME or --interface A.B.C.D");
    o.interfaces.emplace_back(value);
    return "";
}

std::string TakeTarget(const char* value, LongOptions& o) {
    if (value == nullptr) return Line("--target needs a value: --target A.B.C.D");
    platform::Ipv4 a{};
    if (!platform::ParseIpv4(value, a) || !gateway::IsUnicastAddress(a.octet))
        return Line("--target " + Shown(value) + ": give the address of one gateway as A.B.C.D");
    o.hasTarget = true;
    o.target = a;
    o.targetText = gateway::AddressText(a);
    return "";
}

std::string TakeList(const char*, LongOptions& o) {
    o.list = true;
    return "";
}

std::string TakeJson(const char*, LongOptions& o) {
    o.json = true;
    return "";
}

std::string TakeDryRun(const char*, LongOptions& o) {
    o.dryRun = true;
    return "";
}

std::string TakeQuiet(const char*, LongOptions& o) {
    o.quiet = true;
    return "";
}

std::string TakeAccessValueStdin(const char*, LongOptions& o) {
    o.accessValueStdin = true;
    return "";
}

std::string TakeEach(const char*, LongOptions& o) {
    o.each = true;
    return "";
}

std::string TakeCount(const char* value, LongOptions& o) {
    if (value == nullptr) return Line("--count needs a value: --count N");
    unsigned n = 0;
    const char* p = value;
    for (; *p >= '0' && *p <= '9' && n <= kMaxEachCount; ++p)
        n = n * 10 + static_cast<unsigned>(*p - '0');
    if (p == value || *p != '\0' || n == 0 || n > kMaxEachCount) {
        return Line("--count " + Shown(value) + ": give the number of devices, from 1 to " +
                    std::to_string(kMaxEachCount));
    }
    o.count = n;
    return "";
}

std::string TakePlan(const char* value, LongOptions& o) {
    if (value == nullptr || *value == '\0') return Line("--plan needs a value: --plan FILE");
    o.planPath = value;
    return "";
}

}  // namespace app
