#include "app/long_options.h"

#include <cstring>

#include "gateway/datagrams.h"

namespace app {
namespace {

struct LongName {
    const char* name;
    bool takesValue;
};
constexpr LongName kLongNames[] = {{"timeout", true}, {"interface", true}, {"target", true},
                                   {"list", false},   {"json", false},     {"dry-run", false}};

// The long option that `word` is ("--name" or "--name=value"), or null. `inlineValue` then
// points after the "=", or is null.
const LongName* FindLong(const char* word, const char** inlineValue) {
    if (std::strncmp(word, "--", 2) != 0) return nullptr;
    const char* name = word + 2;
    const char* eq = std::strchr(name, '=');
    const std::size_t len = eq != nullptr ? static_cast<std::size_t>(eq - name) : std::strlen(name);
    for (const LongName& l : kLongNames) {
        if (std::strlen(l.name) == len && std::strncmp(name, l.name, len) == 0) {
            *inlineValue = eq != nullptr ? eq + 1 : nullptr;
            return &l;
        }
    }
    return nullptr;
}

bool Is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

// Option words that end the scan or the run, and how many value words follow each.
int EndingOption(const char* w) {
    if (Is(w, "-setip")) return 3;
    if (Is(w, "-setmac") || Is(w, "-setcan") || Is(w, "-sendpswd")) return 1;
    if (Is(w, "-?") || Is(w, "--help") || Is(w, "-h") || Is(w, "/?") || Is(w, "--version") ||
        Is(w, "-reset") || Is(w, "-reload"))
        return 0;
    return -1;
}

// How many entries the motor lists of a run may hold, as the list reader counts them.
constexpr int kMaxMotors = 3;

std::string Line(const std::string& text) { return "ERROR! " + text + "\n"; }

// A typed value as the error lines show it: at most 40 characters.
std::string Shown(const char* text) { return std::string(text).substr(0, 40); }

}  // namespace

std::vector<WordRole> ClassifyWords(int argc, const char* const* argv, bool takeLong,
                                    int* endedAt) {
    if (endedAt != nullptr) *endedAt = -1;
    std::vector<WordRole> roles(static_cast<std::size_t>(argc > 0 ? argc : 0),
                                WordRole::PassedOver);
    if (argc <= 0) return roles;
    roles[0] = WordRole::Program;
    auto role = [&](int k) -> WordRole& { return roles[static_cast<std::size_t>(k)]; };
    // A long option at `k` outside a list is taken out with its value; returns the next word.
    auto takeOut = [&](int k) -> int {
        const char* inlineValue = nullptr;
        const LongName* l = FindLong(argv[k], &inlineValue);
        role(k) = WordRole::Long;
        if (l->takesValue && inlineValue == nullptr && k + 1 < argc) role(++k) = WordRole::Long;
        return k + 1;
    };
    auto isLong = [&](int k) {
        const char* inlineValue = nullptr;
        return takeLong && role(k) != WordRole::List && role(k) != WordRole::Long &&
               FindLong(argv[k], &inlineValue) != nullptr;
    };
    int motors = 0;
    // Marks the words that the list after "-setmot" at `at` reads, as the list reader walks it:
    // entries of four words and a closing word, "," between them, "." where one would begin
    // ends it. A long option where an entry would begin is taken out, and the list goes on.
    auto markList = [&](int at) {
        int c = at + 1;
        while (c < argc) {
            if (role(c) == WordRole::Long) {
                ++c;
                continue;
            }
            if (isLong(c)) {
                c = takeOut(c);
                continue;
            }
            const char* w = argv[c];
            if (Is(w, ",") || Is(w, ".")) {
                role(c) = WordRole::List;
                if (Is(w, ".")) return;
                ++c;
                continue;
            }
            if (motors >= kMaxMotors) return;
            ++motors;
            // Words already taken out (by a list read before) are none of this one's.
            int left = 0;
            for (int k = c; k < argc; ++k) left += role(k) != WordRole::Long;
            if (std::strncmp(w, "0x", 2) != 0 || left < 4) return;
            for (int n = 0; n < 5 && c < argc; ++c) {
                if (role(c) == WordRole::Long) continue;
                role(c) = WordRole::List;
                ++n;
            }
        }
    };

    int endedBy = -1;  // the value words still owed to the option that ended the scan
    bool ended = false;
    bool seenWord = false;
    for (int k = 1; k < argc; ++k) {
        if (role(k) == WordRole::Long) continue;
        if (isLong(k)) {
            k = takeOut(k) - 1;
            continue;
        }
        const bool inList = role(k) == WordRole::List;
        if (ended) {
            if (inList) continue;
            role(k) = endedBy > 0 ? WordRole::Value : WordRole::Unread;
            if (endedBy > 0) --endedBy;
            continue;
        }
        const char* w = argv[k];
        const bool firstWord = !seenWord;
        seenWord = true;
        if (Is(w, "-setmot")) {
            if (!inList) role(k) = WordRole::Option;
            markList(k);
            continue;
        }
        // "--version" only as the first word: later on it is an ordinary word.
        const int values = Is(w, "--version") && !firstWord ? -1 : EndingOption(w);
        if (values >= 0) {
            if (!inList) role(k) = WordRole::Option;
            ended = true;
            endedBy = values;
            if (endedAt != nullptr) *endedAt = k;
        }
    }
    return roles;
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

Extracted ExtractLongOptions(int argc, char** argv) {
    Extracted x;
    const std::vector<WordRole> roles = ClassifyWords(argc, argv, true);
    LongOptions& o = x.options;
    auto fail = [&](const std::string& line) {
        if (x.error.empty()) x.error = line;
    };
    for (int k = 0; k < argc; ++k) {
        if (roles[static_cast<std::size_t>(k)] != WordRole::Long) {
            x.words.push_back(argv[k]);
            continue;
        }
        const char* inlineValue = nullptr;
        const LongName* l = FindLong(argv[k], &inlineValue);
        const std::string name = std::string("--") + l->name;
        if (!l->takesValue) {
            if (inlineValue != nullptr) fail(Line(name + " takes no value"));
            if (Is(l->name, "list")) o.list = true;
            if (Is(l->name, "json")) o.json = true;
            if (Is(l->name, "dry-run")) o.dryRun = true;
            continue;
        }
        const char* value = inlineValue;
        if (value == nullptr && k + 1 < argc) value = argv[++k];
        if (Is(l->name, "timeout")) {
            if (value == nullptr) {
                fail(Line("--timeout needs a value: --timeout SECONDS"));
            } else if (!ParseSeconds(value, o.timeoutMs)) {
                fail(Line("--timeout " + Shown(value) +
                          ": give the seconds to wait as a decimal number above 0 and at most "
                          "86400"));
            } else {
                o.timeoutText = SecondsText(o.timeoutMs);
            }
        } else if (Is(l->name, "interface")) {
            if (value == nullptr || *value == '\0') {
                fail(Line("--interface needs a value: --interface NAME or --interface A.B.C.D"));
            } else {
                o.interfaces.emplace_back(value);
            }
        } else {
            platform::Ipv4 a{};
            if (value == nullptr) {
                fail(Line("--target needs a value: --target A.B.C.D"));
            } else if (!platform::ParseIpv4(value, a) || !gateway::IsUnicastAddress(a.octet)) {
                fail(Line("--target " + Shown(value) +
                          ": give the address of one gateway as A.B.C.D"));
            } else {
                o.hasTarget = true;
                o.target = a;
                o.targetText = gateway::AddressText(a);
            }
        }
    }
    x.words.push_back(nullptr);
    return x;
}

}  // namespace app
