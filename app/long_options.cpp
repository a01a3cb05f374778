#include "app/long_options.h"

#include <cstring>

#include "app/motor_list.h"
#include "app/words.h"
#include "gateway/datagrams.h"

namespace app {
namespace {

bool Is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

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
          roles(static_cast<std::size_t>(argc), WordRole::PassedOver) {}

    std::vector<WordRole> Run(int* endedAt) {
        if (argc <= 0) return roles;
        Role(0) = WordRole::Program;
        int values = 0;  // the value words still owed to the option that ended the scan
        bool ended = false;
        bool seenWord = false;
        for (int k = 1; k < argc; ++k) {
            if (Role(k) == WordRole::Long) continue;
            if (IsLong(k)) {
                k = TakeOutAt(k) - 1;
                continue;
            }
            const bool inList = Role(k) == WordRole::List;
            if (ended) {
                if (inList) continue;
                Role(k) = values > 0 ? WordRole::Value : WordRole::Unread;
                if (values > 0) --values;
                continue;
            }
            const char* w = argv[k];
            const bool firstWord = !seenWord;
            seenWord = true;
            const OptionWord* row = FindOptionWord(w);
            bool version = false;
            const bool help = IsHelpWord(w, &version);
            // "--version" only as the first word: later on it is an ordinary word.
            if ((row == nullptr && !help) || (version && !firstWord)) continue;
            if (!inList) Role(k) = WordRole::Option;
            if (row != nullptr && !row->endsScan) {
                WalkMotorList(argc, argv, k, motors, *this);
                continue;
            }
            ended = true;
            values = row != nullptr ? row->values : 0;
            if (endedAt != nullptr) *endedAt = k;
        }
        return roles;
    }

    bool Absent(int k) const override {
        return roles[static_cast<std::size_t>(k)] == WordRole::Long;
    }

    // A long option where an entry would begin is taken out, and the list goes on.
    bool TakeOut(int& k) override {
        if (!IsLong(k)) return false;
        k = TakeOutAt(k);
        return true;
    }

    void Mark(int k) override { Role(k) = WordRole::List; }

  private:
    WordRole& Role(int k) { return roles[static_cast<std::size_t>(k)]; }

    bool IsLong(int k) {
        const char* inlineValue = nullptr;
        return takeLong && Role(k) != WordRole::List && Role(k) != WordRole::Long &&
               FindLong(argv[k], &inlineValue) != nullptr;
    }

    // The long option at `k` is taken out with its value; returns the next word.
    int TakeOutAt(int k) {
        const char* inlineValue = nullptr;
        const LongWord* l = FindLong(argv[k], &inlineValue);
        Role(k) = WordRole::Long;
        if (l->kind == LongKind::Value && inlineValue == nullptr && k + 1 < argc)
            Role(++k) = WordRole::Long;
        return k + 1;
    }

    int argc;
    const char* const* argv;
    bool takeLong;
    std::vector<WordRole> roles;
    std::uint8_t motors = 0;  // the entries the lists of the line begin, as the block counts them
};

}  // namespace

std::vector<WordRole> ClassifyWords(int argc, const char* const* argv, bool takeLong,
                                    int* endedAt) {
    if (endedAt != nullptr) *endedAt = -1;
    Classifier c(argc > 0 ? argc : 0, argv, takeLong);
    return c.Run(endedAt);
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
    int endedAt = -1;
    const std::vector<WordRole> roles = ClassifyWords(argc, argv, true, &endedAt);
    LongOptions& o = x.options;
    auto fail = [&](const std::string& line) {
        if (x.error.empty()) x.error = line;
    };
    for (int k = 0; k < argc; ++k) {
        const WordRole role = roles[static_cast<std::size_t>(k)];
        if (role != WordRole::Long) {
            if (k == endedAt) x.endedAt = static_cast<int>(x.words.size());
            x.words.push_back(argv[k]);
            x.roles.push_back(role);
            continue;
        }
        const char* inlineValue = nullptr;
        const LongWord* l = FindLong(argv[k], &inlineValue);
        const std::string name = l->name;
        if (l->kind != LongKind::Value) {
            if (inlineValue != nullptr) fail(Line(name + " takes no value"));
            if (Is(l->name, "--list")) o.list = true;
            if (Is(l->name, "--json")) o.json = true;
            if (Is(l->name, "--dry-run")) o.dryRun = true;
            continue;
        }
        const char* value = inlineValue;
        if (value == nullptr && k + 1 < argc) value = argv[++k];
        if (Is(l->name, "--timeout")) {
            if (value == nullptr) {
                fail(Line("--timeout needs a value: --timeout SECONDS"));
            } else if (!ParseSeconds(value, o.timeoutMs)) {
                fail(Line("--timeout " + Shown(value) +
                          ": give the seconds to wait as a decimal number above 0 and at most "
                          "86400"));
            } else {
                o.timeoutText = SecondsText(o.timeoutMs);
            }
        } else if (Is(l->name, "--interface")) {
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
