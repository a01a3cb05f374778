#include "app/long_options.h"

#include <algorithm>
#include <cstring>

#include "app/each_devices.h"
#include "app/motor_list.h"
#include "app/words.h"
#include "gateway/datagrams.h"

namespace app {
namespace {

std::string Line(const std::string& text) { return "ERROR! " + text + "\n"; }

// A typed value as the error lines show it: at most 40 characters.
std::string Shown(const char* text) { return std::string(text).substr(0, 40); }

// The words of one command line and what each is to the scan, worked out as the scan will meet
// them.
class Classifier : public MotorListWords {
  public:
    Classifier(int argc, const char* const* argv, bool takeLong)
        : argc(argc),
          argv(argv),
          takeLong(takeLong),
          roles(static_cast<std::size_t>(argc), WordRole::PassedOver),
          refusals(static_cast<std::size_t>(argc)) {}

    std::vector<WordRole> Run(int* endedAt) {
        if (argc <= 0) return roles;
        Role(0) = WordRole::Program;
        int values = 0;  // the value words still owed to the option that ended the scan
        bool ended = false;
        for (int k = 1; k < argc; ++k) {
            if (Role(k) == WordRole::Long) continue;
            if (TakeOut(k)) {
                --k;
                continue;
            }
            const bool inList = Role(k) == WordRole::List;
            if (ended) {
                if (inList) continue;
                Role(k) = values > 0 ? WordRole::Value : WordRole::Unread;
                if (values > 0) --values;
                continue;
            }
            const OptionWord* row = FindOptionWord(argv[k]);
            if (row == nullptr) {
                // "help" where the scan would pass it over asks for help, as "--help" does.
                if (takeLong && !inList && BareHelpKind(argv[k]) != HelpKind::None)
                    Role(k) = WordRole::Long;
                continue;
            }
            if (!inList) Role(k) = WordRole::Option;
            if (!row->endsScan) {  // "-setmot": its list, and the scan goes on
                WalkMotorList(argc, argv, k, motors, *this);
                continue;
            }
            ended = true;
            values = row->values;
            if (endedAt != nullptr) *endedAt = k;
        }
        return roles;
    }

    bool Absent(int k) const override {
        return roles[static_cast<std::size_t>(k)] == WordRole::Long;
    }

    // A long option (with its value) or a help word, outside a list or where an entry would
    // begin, is taken out, and `k` moves past what was taken; a list goes on after it.
    bool TakeOut(int& k) override {
        if (!takeLong || Role(k) == WordRole::List || Role(k) == WordRole::Long) return false;
        if (HelpWordKind(argv[k]) != HelpKind::None) {
            Role(k++) = WordRole::Long;
            return true;
        }
        const char* inlineValue = nullptr;
        const LongWord* l = FindLong(argv[k], &inlineValue);
        if (l == nullptr) return false;
        Role(k) = WordRole::Long;
        if (l->kind == LongKind::Value && inlineValue == nullptr && k + 1 < argc &&
            IsValueWord(argv[k + 1]))
            Role(++k) = WordRole::Long;
        ++k;
        return true;
    }

    void Mark(int k) override { Role(k) = WordRole::List; }

    // A word of this program's own as an entry's setting name or closing word is refused: taken
    // as data, it would be sent to the device, and the option it meant would be lost.
    MotorListResult Entry(const MotorEntry& e) override {
        if (!takeLong) return MotorListOk;
        const std::string entry = "-setmot entry " + std::to_string(e.index + 1);
        for (auto [k, place] : {std::pair{e.name, "the setting name of "},
                                std::pair{e.closing, "the closing word of "}}) {
            if (k < 0 || !IsOwnWordLike(argv[k]) || !refusals[static_cast<std::size_t>(k)].empty())
                continue;
            refusals[static_cast<std::size_t>(k)] =
                "ERROR! " + std::string(argv[k]).substr(0, 40) + " stands as " + place + entry +
                ", where it would be sent to the device: close the entry with \",\" and put the "
                "option before -setmot\n";
        }
        return MotorListOk;
    }

    // The line that refuses the word at `k` where it stands in a list, or an empty text.
    const std::string& Refusal(int k) const { return refusals[static_cast<std::size_t>(k)]; }

  private:
    WordRole& Role(int k) { return roles[static_cast<std::size_t>(k)]; }

    int argc;
    const char* const* argv;
    bool takeLong;
    std::vector<WordRole> roles;
    std::vector<std::string> refusals;
    std::uint8_t motors = 0;  // the entries the lists of the line begin, as the block counts them
};

// The classification of a whole command line, with the refusals of list words.
Classifier Classified(int argc, const char* const* argv, bool takeLong, int* endedAt,
                      std::vector<WordRole>& roles) {
    if (endedAt != nullptr) *endedAt = -1;
    Classifier c(argc > 0 ? argc : 0, argv, takeLong);
    roles = c.Run(endedAt);
    return c;
}

}  // namespace

bool IsValueWord(const char* word) { return std::strncmp(word, "--", 2) != 0; }

std::vector<WordRole> ClassifyWords(int argc, const char* const* argv, bool takeLong,
                                    int* endedAt) {
    std::vector<WordRole> roles;
    Classified(argc, argv, takeLong, endedAt, roles);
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

Extracted ExtractLongOptions(int argc, char** argv) {
    Extracted x;
    int endedAt = -1;
    std::vector<WordRole> roles;
    const Classifier classified = Classified(argc, argv, true, &endedAt, roles);
    // The first help word or refused word, in word order, decides.
    auto fail = [&](const std::string& line) {
        if (!line.empty() && x.error.empty() && x.help == HelpKind::None) x.error = line;
    };
    std::vector<const LongWord*> given;
    for (int k = 0; k < argc; ++k) {
        const WordRole role = roles[static_cast<std::size_t>(k)];
        if (role != WordRole::Long) {
            if (k == endedAt) x.endedAt = static_cast<int>(x.words.size());
            x.words.push_back(argv[k]);
            x.roles.push_back(role);
            if (!classified.Refusal(k).empty()) {
                fail(classified.Refusal(k));
            } else if ((role == WordRole::PassedOver || role == WordRole::Unread) &&
                       IsMisspeltLong(argv[k])) {
                fail(MisspeltLine(argv[k]));
            }
            continue;
        }
        HelpKind help = HelpWordKind(argv[k]);
        if (help == HelpKind::None) help = BareHelpKind(argv[k]);
        if (help != HelpKind::None) {
            if (x.error.empty() && x.help == HelpKind::None) x.help = help;
            continue;
        }
        const char* inlineValue = nullptr;
        const LongWord* l = FindLong(argv[k], &inlineValue);
        if (l->once && std::find(given.begin(), given.end(), l) != given.end()) {
            fail(Line(std::string(l->name) + " is given twice: give it once"));
        }
        given.push_back(l);
        if (l->kind != LongKind::Value) {
            if (inlineValue != nullptr) fail(Line(std::string(l->name) + " takes no value"));
            fail(l->take(nullptr, x.options));
            continue;
        }
        const char* value = inlineValue;
        // The value word, taken out with the option: never a word that begins with "--".
        if (value == nullptr && k + 1 < argc && IsValueWord(argv[k + 1])) value = argv[++k];
        fail(l->take(value, x.options));
    }
    x.words.push_back(nullptr);
    return x;
}

}  // namespace app
