#include "app/cli/long_options.h"

#include <algorithm>
#include <cstring>

#include "app/cli/motor_list.h"
#include "app/cli/words.h"

namespace app {
namespace {

std::string Line(const std::string& text) { return "ERROR! " + text + "\n"; }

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

Extracted ExtractLongOptions(int argc, char** argv) {
    Extracted x;
    int endedAt = -1;
    std::vector<WordRole> roles;
    const Classifier classified = Classified(argc, argv, true, &endedAt, roles);
    // The first help word or refused word, in word order, decides.
    auto fail = [&](const std::string& line) {
        if (!line.empty() && x.error.empty() && x.help == HelpKind::None) x.error = line;
    };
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
        if (std::find(x.given.begin(), x.given.end(), l) == x.given.end()) {
            x.given.push_back(l);
        } else if (l->once) {
            fail(Line(std::string(l->name) + " is given twice: give it once"));
        }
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
