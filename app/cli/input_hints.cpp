#include "app/cli/input_hints.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/cli/converters.h"
#include "app/cli/words.h"
#include "gateway/datagrams.h"
#include "link/access_value.h"
#include "link/wire.h"

namespace app {
namespace {

constexpr int kMacOctets = 6;
constexpr int kIpOctets = 4;
constexpr int kMaxPrefix = 32;
// A word longer than this is not shown back: it may be anything pasted.
constexpr std::size_t kMaxShown = 40;

bool Shown(const std::string& word) { return !word.empty() && word.size() <= kMaxShown; }

// "none", "one", ... "ten", then digits: for the counts a hint names.
std::string CountText(std::size_t n) {
    static constexpr const char* kNames[] = {"none", "one",   "two",   "three", "four", "five",
                                             "six",  "seven", "eight", "nine",  "ten"};
    return n < std::size(kNames) ? kNames[n] : std::to_string(n);
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal number of at most `maxDigits` digits, or -1.
long SmallNumber(const std::string& s, std::size_t maxDigits) {
    if (!AllDigits(s) || s.size() > maxDigits) return -1;
    return std::stol(s);
}

// The dotted decimal groups at the start of a word and what follows them: "192.168.2.25/24" ->
// {"192", "168", "2", "25"}, "/24". `whole` is false when a group is empty ("1..2", ".1", "1.").
struct Dotted {
    std::vector<std::string> groups;
    std::string rest;
    bool whole = true;
};

Dotted ReadDotted(const std::string& w) {
    Dotted d;
    std::size_t p = 0;
    for (;;) {
        std::size_t q = p;
        while (q < w.size() && w[q] >= '0' && w[q] <= '9') ++q;
        if (q == p) {
            d.whole = false;
            break;
        }
        d.groups.push_back(w.substr(p, q - p));
        p = q;
        if (p >= w.size() || w[p] != '.') break;
        ++p;
    }
    d.rest = w.substr(p);
    return d;
}

// The first group above 255 (or longer than three digits), or an empty text.
std::string GroupAbove255(const Dotted& d) {
    for (const std::string& g : d.groups) {
        if (g.size() > 3 || std::stoi(g) > 255) return g;
    }
    return "";
}

// Four groups of 0 to 255 and nothing else before `rest`.
bool IsIpv4Head(const Dotted& d) {
    return d.whole && d.groups.size() == kIpOctets && GroupAbove255(d).empty();
}

std::string Head(const Dotted& d) {
    std::string s;
    for (const std::string& g : d.groups) {
        if (!s.empty()) s += '.';
        s += g;
    }
    return s;
}

// The mask of a prefix length: 24 -> 255.255.255.0.
std::string PrefixMask(int prefix) {
    std::uint8_t m[kIpOctets] = {};
    for (int bit = 0; bit < prefix; ++bit)
        m[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    return gateway::DottedText(m, kIpOctets);
}

// The prefix length after a "/" in `rest` ("/24" -> 24), or -1.
int PrefixAfterSlash(const std::string& rest) {
    if (rest.size() < 2 || rest[0] != '/') return -1;
    const long n = SmallNumber(rest.substr(1), 2);
    return n >= 0 && n <= kMaxPrefix ? static_cast<int>(n) : -1;
}

struct AddressForm {
    const char* option;
    const char* role;  // as a hint names it: "the mask"
    std::size_t numbers;
    const char* example;
};

AddressForm FormOf(AddressWord which) {
    switch (which) {
        case AddressWord::SetIpAddress:
            return {"-setip", "the address", kIpOctets, "192.168.2.25"};
        case AddressWord::SetIpMask:
            return {"-setip", "the mask", kIpOctets, "255.255.255.0"};
        case AddressWord::SetIpRouter:
            return {"-setip", "the router's address", kIpOctets, "192.168.2.1"};
        case AddressWord::SetMac:
            return {"-setmac", "the MAC address", kMacOctets, "2.0.0.0.0.25"};
        case AddressWord::Gateway:
            break;
    }
    return {"-sendpswd", "the gateway's address", kIpOctets, "192.168.2.25"};
}

// What one option takes after it, for the line about a word count.
struct ValueWords {
    const char* count;  // "one word"
    const char* what;
    const char* example;
};

ValueWords ValuesOf(RunMode mode) {
    switch (mode) {
        case RunMode::SetIp:
            return {"three words", "the address, the mask and the router's address",
                    "-setip 192.168.2.25 255.255.255.0 192.168.2.1"};
        case RunMode::SetMac:
            return {"one word", "the MAC address as six decimal numbers between dots",
                    "-setmac 2.0.0.0.0.25"};
        case RunMode::SetCan:
            return {"one word", "the CAN bit rate in kbit/s, 1000 or 500", "-setcan 1000"};
        default:
            break;
    }
    return {"one word", "the gateway's address", "-sendpswd 192.168.2.25"};
}

// True for a word that reads as an access value (0x1A030201, 436273667): where the address of
// -sendpswd goes, it is never shown back.
bool MayBeAccessValue(const char* word) {
    std::uint32_t value = 0;
    const bool read = tcplink::ParseAccessValue(word, value);
    tcplink::WipeSecret(&value, sizeof value);
    return read;
}

// Where the access value goes instead of the command line.
std::string AccessValueWays() {
    return std::string(
               "the access value never stands on the command line, where other users and the "
               "shell's history can read it: set ") +
           kAccessValueVariable + ", or give it on standard input with --access-value-stdin";
}

// An option word and the value words after it that a run of its own would take: "-setcan 500",
// "-setmot ..." (a list is not repeated), "-sendpswd 192.168.2.25" (never a word after that).
std::string RunOfItsOwn(int argc, const char* const* argv, int k) {
    const OptionWord* row = FindOptionWord(argv[k]);
    std::string run = std::string("vendrel ") + argv[k];
    if (!row->endsScan) return k + 1 < argc ? run + " ..." : run;
    for (int v = k + 1; v <= k + row->values && v < argc; ++v) {
        if (FindOptionWord(argv[v]) != nullptr || !Shown(argv[v])) break;
        if (row->mode == RunMode::SendPassword && MayBeAccessValue(argv[v])) break;
        run += std::string(" ") + argv[v];
    }
    return run;
}

// Two option words on one line, each with the run of its own it would make.
std::string TwoRuns(const char* a, const std::string& runA, const char* b,
                    const std::string& runB) {
    return std::string("vendrel: ") + a + " and " + b +
           " are two runs: give each a line of its own, such as " + runA + ", then " + runB + "\n";
}

// An address with a prefix length where -setip takes the address and then the mask.
std::string MaskOfItsOwn(const std::string& typed, const std::string& written) {
    return "vendrel: -setip takes the mask as a word of its own: " + typed + " is written " +
           written + "\n";
}

// The place of a -setmot word in its entry, as the usage names them.
constexpr const char* kEntryRoles[] = {"FIRST", "SECOND", "NAME", "VALUE"};
constexpr int kNamePlace = 2;

// How a value word of an entry is written, or an empty text when it cannot be told:
// "1000" -> "0x03E8", "0x12" -> "0x0012", "0X0001" -> "0x0001".
std::string EntryValueForm(const std::string& w) {
    char text[8];
    const long decimal = SmallNumber(w, 5);
    if (decimal >= 0 && decimal < kHex16Failure) {
        std::snprintf(text, sizeof text, "0x%04lX", static_cast<unsigned long>(decimal));
        return text;
    }
    if (w.size() < 3 || w.size() > 6 || (w[0] != '0' || (w[1] != 'x' && w[1] != 'X'))) return "";
    unsigned value = 0;
    for (std::size_t k = 2; k < w.size(); ++k) {
        const std::uint8_t digit = tcplink::HexDigitValue(w[k]);
        if (digit == 0xFF) return "";
        value = value * 16 + digit;
    }
    if (value == kHex16Failure) return "";
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// A value word of an entry as the list takes it.
bool EntryValueTaken(const char* w, bool first) {
    return (!first || std::strncmp(w, "0x", 2) == 0) && ParseHex16(w) != kHex16Failure;
}

// What is wrong with the value word `w` in its place, and how it is written.
std::string EntryValueFault(const std::string& w, const char* role) {
    const std::string head = std::string(role) + " is 0x and four hex digits";
    const std::string form = EntryValueForm(w);
    if (!Shown(w)) return head;
    if (form.empty()) {
        bool allF = w.size() >= 6;
        for (std::size_t k = 2; k < 6 && allF; ++k) allF = tcplink::HexDigitValue(w[k]) == 0xF;
        if (allF) return head + " up to 0xFFFE: " + w + " cannot be sent";
        return head + " (0-9, a-f), not " + w;
    }
    std::string line = head + ": " + w + " is written " + form;
    // A decimal number read as hex is another number: 1000 is not 0x1000.
    const long decimal = SmallNumber(w, 4);
    if (decimal >= 10) {
        line += " (0x" + w + " is " + std::to_string(std::stol(w, nullptr, 16)) + ")";
    }
    return line;
}

// Reads a MAC address written as `groups` groups of hex digits, all split by the same one of
// ':', '-' or '.': six groups of one or two digits, or three of four.
bool ReadMacGroups(const char* p, int groups, std::uint8_t (&octets)[kMacOctets]) {
    const int bytes = kMacOctets / groups;
    const int width = 2 * bytes;
    char separator = '\0';
    for (int k = 0; k < groups; ++k) {
        if (k == 1) separator = *p;
        if (k > 0) {
            if (separator == '\0' || std::strchr(":-.", separator) == nullptr) return false;
            if (*p++ != separator) return false;
        }
        int digits = 0;
        unsigned value = 0;
        for (std::uint8_t v; digits < width && (v = tcplink::HexDigitValue(*p)) != 0xFF;
             ++digits, ++p) {
            value = value * 16 + v;
        }
        // A group of two digits may have one; a group of four has four.
        if (digits == 0 || (bytes > 1 && digits != width)) return false;
        for (int b = 0; b < bytes; ++b)
            octets[k * bytes + b] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - b)));
    }
    return *p == '\0';
}

}  // namespace

std::string MacNotationHint(const char* word) {
    std::uint8_t octets[kMacOctets] = {};
    if (!ReadMacGroups(word, kMacOctets, octets) && !ReadMacGroups(word, kMacOctets / 2, octets))
        return "";
    return std::string("vendrel: -setmac takes six decimal numbers between dots: ") + word +
           " is written " + gateway::DottedText(octets, kMacOctets) + "\n";
}

namespace {

// What an address that IsUnicastAddress refuses is, for the line that says why it is refused.
//   0.0.0.0 -> "it names this host or its network"   224.0.0.1 -> "a multicast one"
const char* WhyNotOneHost(const std::uint8_t* ip) {
    constexpr std::uint8_t kFirstReserved = 240;  // 224..239 multicast, 240..255 reserved
    if (ip[0] == 0) return "it names this host or its network";
    if (ip[0] < kFirstReserved) return "a multicast one";
    if (ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255)
        return "the limited broadcast";
    return "a reserved one";
}

}  // namespace

std::string AddressWordHint(AddressWord which, const char* word) {
    const AddressForm form = FormOf(which);
    const std::string w(word);
    const std::string takes = std::string("vendrel: ") + form.option + " takes " + form.role;
    const std::string generic = takes + " as " + CountText(form.numbers) +
                                " decimal numbers between dots, such as " + form.example;
    if (which == AddressWord::Gateway && MayBeAccessValue(word))
        return generic + "; " + AccessValueWays() + "\n";
    if (!Shown(w)) return generic + "\n";
    if (which == AddressWord::SetMac) {
        const std::string notation = MacNotationHint(word);
        if (!notation.empty()) return notation;
    }
    const Dotted d = ReadDotted(w);
    const bool ipv4Head = form.numbers == kIpOctets && IsIpv4Head(d);
    if (which == AddressWord::SetIpMask) {
        // A prefix length for the mask: "24", "/24".
        const int prefix = AllDigits(w) ? static_cast<int>(SmallNumber(w, 2))
                                        : (w[0] == '/' ? PrefixAfterSlash(w) : -1);
        if (prefix >= 0 && prefix <= kMaxPrefix) {
            return takes + " as four numbers between dots: " + w + " is written " +
                   PrefixMask(prefix) + "\n";
        }
    }
    if (ipv4Head && !d.rest.empty()) {
        const std::string head = Head(d);
        if (d.rest[0] == ':' && AllDigits(d.rest.substr(1))) {
            std::string why;
            if (which == AddressWord::Gateway)
                why = " (the password goes to port " + std::to_string(tcplink::kPasswordPort) + ")";
            return takes + " without a port" + why + ": " + w + " is written " + head + "\n";
        }
        const int prefix = PrefixAfterSlash(d.rest);
        if (prefix >= 0 && which == AddressWord::SetIpAddress) {
            return MaskOfItsOwn(w, head + " " + PrefixMask(prefix));
        }
        if (prefix >= 0) {
            return takes + " without a prefix length: " + w + " is written " + head + "\n";
        }
    }
    if (d.whole && d.rest.empty()) {
        const std::string above = GroupAbove255(d);
        if (!above.empty()) {
            return takes + " as " + CountText(form.numbers) + " numbers of 0 to 255: " + w +
                   " has " + above + "\n";
        }
        if (d.groups.size() != form.numbers) {
            return takes + " as " + CountText(form.numbers) + " numbers between dots, such as " +
                   form.example + ": " + w + " has " + CountText(d.groups.size()) + "\n";
        }
        return "";  // the form is right
    }
    return generic + ", not " + w + "\n";
}

std::string WordCountHint(int argc, const char* const* argv, int i) {
    const OptionWord* row = FindOptionWord(argv[i]);
    if (row == nullptr) return "";
    for (int k = 1; k < argc; ++k) {
        if (k == i || FindOptionWord(argv[k]) == nullptr) continue;
        const int a = k < i ? k : i;
        const int b = k < i ? i : k;
        return TwoRuns(argv[a], RunOfItsOwn(argc, argv, a), argv[b], RunOfItsOwn(argc, argv, b));
    }
    const int after = argc - i - 1;
    if (row->mode == RunMode::SendPassword && i == 1 && after > 1) {
        // The words after the address are not shown: they are likely the access value.
        return "vendrel: -sendpswd takes one word, the gateway's address; " + AccessValueWays() +
               "\n";
    }
    if (row->mode == RunMode::SetIp && i == 1 && (after == 1 || after == 2)) {
        const Dotted d = ReadDotted(argv[2]);
        const int prefix = PrefixAfterSlash(d.rest);
        if (IsIpv4Head(d) && prefix >= 0 && Shown(argv[2])) {
            const std::string router = after == 2 && Shown(argv[3]) ? argv[3] : "ROUTER";
            std::string typed = std::string("-setip ") + argv[2];
            if (after == 2) typed += std::string(" ") + argv[3];
            return MaskOfItsOwn(typed,
                                "-setip " + Head(d) + " " + PrefixMask(prefix) + " " + router);
        }
    }
    const ValueWords v = ValuesOf(row->mode);
    const std::string given =
        i > 1 ? "this line has " + std::string(i == 2 ? "a word" : CountText(i - 1) + " words") +
                    " before it"
              : "this line gives it " + CountText(static_cast<std::size_t>(after));
    return std::string("vendrel: ") + row->word + " takes " + v.count + " after it, " + v.what +
           ", and no other word on the line: " + v.example + "; " + given + "\n";
}

std::string MotorListHint(int argc, const char* const* argv, MotorListResult result,
                          const MotorListFault& fault) {
    if (fault.first < 0 || fault.first >= argc) return "";
    const std::string entry = "vendrel: -setmot entry " + std::to_string(fault.entry);
    const std::string example = "0x0001 0x0002 VEL 0x03E8";
    const char* begins = argv[fault.first];
    switch (result) {
        case MotorListTooMany:
            return "vendrel: -setmot sets three motors at most: give the others in a run of "
                   "their own\n";
        case MotorListTooShort: {
            const int left = argc - fault.first;
            std::string words;
            for (int k = fault.first; k < argc; ++k) {
                if (k > fault.first) words += ' ';
                words += argv[k];
            }
            if (!Shown(words)) words = CountText(static_cast<std::size_t>(left)) + " words";
            return entry + " has " + words + ", " + CountText(static_cast<std::size_t>(left)) +
                   " of its four words FIRST SECOND NAME VALUE, such as " + example +
                   "; each entry ends with a closing word, usually \",\"\n";
        }
        case MotorListNoPrefix:
            if (FindOptionWord(begins) != nullptr) {
                return TwoRuns("-setmot", "vendrel -setmot ...", begins,
                               RunOfItsOwn(argc, argv, fault.first));
            }
            break;
        default:
            break;
    }
    // The first word of the entry that the list does not take, and the entry as it is written
    // when each of its words can be.
    std::string faultText;
    std::string written;
    int changed = 0;
    bool writable = fault.first + 3 < argc;
    for (int r = 0; r < 4 && fault.first + r < argc; ++r) {
        const std::string w = argv[fault.first + r];
        std::string form = w;
        if (r != kNamePlace && !EntryValueTaken(w.c_str(), r == 0)) {
            if (faultText.empty()) faultText = EntryValueFault(w, kEntryRoles[r]);
            form = EntryValueForm(w);
            writable = writable && !form.empty();
            ++changed;
        }
        if (r > 0) written += ' ';
        written += form;
    }
    if (faultText.empty()) return "";
    std::string line = entry + ": " + faultText;
    if (writable && changed > 1 && Shown(written)) line += "; the entry is written " + written;
    return line + "\n";
}

std::string MulticastMacWarning(const std::uint8_t* mac) {
    if ((mac[0] & 0x01) == 0) return "";
    return "vendrel: warning: " + gateway::DottedText(mac, kMacOctets) +
           " is a multicast MAC address (its first number is odd), which a device should not "
           "take as its own; a locally administered unicast address begins with 2, 6, 10, 14, "
           "... (such as 2.0.0.0.0.25)\n";
}

std::string SetIpWarnings(const std::uint8_t* ip, const std::uint8_t* mask,
                          const std::uint8_t* router) {
    auto value = [](const std::uint8_t* o) {
        return static_cast<std::uint32_t>(o[0]) << 24 | static_cast<std::uint32_t>(o[1]) << 16 |
               static_cast<std::uint32_t>(o[2]) << 8 | o[3];
    };
    const std::uint32_t m = value(mask);
    // Ones, then zeros: the complement plus one is a power of two (or zero, for all ones).
    const std::uint32_t rest = ~m;
    const bool contiguous = (rest & (rest + 1)) == 0;
    const std::string maskText = gateway::DottedText(mask, kIpOctets);
    std::string lines;
    if (!contiguous) {
        lines += "vendrel: warning: the mask " + maskText +
                 " is not contiguous: a mask is ones and then zeros, such as 255.255.255.0 or "
                 "255.255.0.0; it is sent as typed\n";
    }
    // With a mask that is no mask, which network the router should be in is not known.
    const std::uint32_t r = value(router);
    if (contiguous && r != 0 && (r & m) != (value(ip) & m)) {
        std::uint8_t low[kIpOctets];
        std::uint8_t high[kIpOctets];
        for (int k = 0; k < kIpOctets; ++k) {
            low[k] = static_cast<std::uint8_t>(ip[k] & mask[k]);
            high[k] = static_cast<std::uint8_t>(low[k] | ~mask[k]);
        }
        lines += "vendrel: warning: the router " + gateway::DottedText(router, kIpOctets) +
                 " is outside the network of " + gateway::DottedText(ip, kIpOctets) +
                 " with mask " + maskText + " (" + gateway::DottedText(low, kIpOctets) + " to " +
                 gateway::DottedText(high, kIpOctets) +
                 "), so the device cannot reach it; it is sent as typed\n";
    }
    return lines;
}

std::string CanRateHint(const char* word) {
    // The word is the user's and may be long: it is named only when it is short.
    std::string line = "vendrel: -setcan takes 1000 or 500 (kbit/s)";
    if (std::strlen(word) <= 16) line += std::string(", not \"") + word + "\"";
    return line + "\n";
}

std::vector<std::string> WordHints(const OptionWord& row, int argc, const char* const* argv, int i,
                                   bool accepted, const RunState& st) {
    std::vector<std::string> hints;
    auto add = [&](const std::string& line) {
        if (!line.empty()) hints.push_back(line);
    };
    // An option word without exactly its value words on the line.
    if (!accepted && row.values > 0 && (argc != row.values + 2 || i + row.values >= argc)) {
        add(WordCountHint(argc, argv, i));
        return hints;
    }
    RunState scratch;
    switch (row.mode) {
        case RunMode::SetMac:
            add(accepted ? MulticastMacWarning(st.mac)
                         : AddressWordHint(AddressWord::SetMac, argv[i + 1]));
            break;
        case RunMode::SetIp: {
            if (accepted) {
                // Doubtful numbers are still sent as typed: the device may be meant to take them.
                add(SetIpWarnings(st.ip, st.mask, st.gw));
                break;
            }
            constexpr AddressWord kWords[] = {AddressWord::SetIpAddress, AddressWord::SetIpMask,
                                              AddressWord::SetIpRouter};
            // The first of the three words that does not read is the one refused.
            for (int k = 0; k < 3; ++k) {
                if (ReadAddressWord(argv[i + 1 + k], scratch, scratch.ip, 4)) continue;
                add(AddressWordHint(kWords[k], argv[i + 1 + k]));
                break;
            }
            break;
        }
        case RunMode::SetCan:
            if (!accepted) add(CanRateHint(argv[i + 1]));
            break;
        case RunMode::SetMotors:
            if (!accepted) {
                MotorListFault fault;
                const MotorListResult result = ParseMotorList(argc, argv, i, scratch.msg, &fault);
                add(MotorListHint(argc, argv, result, fault));
            }
            break;
        case RunMode::SendPassword:
            if (accepted) break;
            if (ReadAddressWord(argv[i + 1], scratch, scratch.ip, 4) &&
                !gateway::IsUnicastAddress(scratch.ip)) {
                add("vendrel: -sendpswd " + gateway::DottedText(scratch.ip, 4) +
                    " is no unicast address (" + WhyNotOneHost(scratch.ip) +
                    "): no TCP connection can be made to it\n");
            } else {
                add(AddressWordHint(AddressWord::Gateway, argv[i + 1]));
            }
            break;
        default:
            break;
    }
    return hints;
}

}  // namespace app
