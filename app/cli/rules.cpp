#include "app/cli/rules.h"

#include <algorithm>

#include "app/cli/words.h"

namespace app {
namespace {

bool Given(const std::vector<const LongWord*>& given, const LongWord& l) {
    return std::find(given.begin(), given.end(), &l) != given.end();
}

// The names of `names` as a list: "a", "a and b", "a, b and c"; with `last` in place of " and ".
std::string Listed(const std::vector<std::string>& names, const char* last = " and ") {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) text += k + 1 == names.size() ? last : ", ";
        text += names[k];
    }
    return text;
}

// The option words that a session of --each takes: "-setip, -setmac, -setcan or -setmot".
std::string EachWords() {
    std::vector<const OptionWord*> rows;
    for (const OptionWord& row : OptionWords()) {
        if (row.rules.eachPlace != 0) rows.push_back(&row);
    }
    std::sort(rows.begin(), rows.end(), [](const OptionWord* a, const OptionWord* b) {
        return a->rules.eachPlace < b->rules.eachPlace;
    });
    std::vector<std::string> words;
    for (const OptionWord* row : rows) words.emplace_back(row->word);
    return Listed(words, " or ");
}

}  // namespace

std::string EachOnlyRefusal(const std::vector<const LongWord*>& given, const LongOptions& o) {
    if (o.each) return "";
    std::vector<std::string> eachOnly;
    bool refused = false;
    for (const LongWord& l : LongWords()) {
        if (!l.rules.onlyWithEach) continue;
        eachOnly.emplace_back(l.name);
        refused = refused || Given(given, l);
    }
    if (!refused) return "";
    return "ERROR! " + Listed(eachOnly) + " belong to --each: give --each too\n";
}

std::string SessionRefusal(const std::vector<const LongWord*>& given, const LongOptions& o,
                           int optionWords) {
    // In the order of the table: a long option refused beside --each, then one that stands
    // alone.
    for (const LongWord& l : LongWords()) {
        if (o.each && l.rules.withEach != nullptr && Given(given, l)) return l.rules.withEach;
    }
    for (const LongWord& l : LongWords()) {
        if (optionWords > 0 && l.rules.alone != nullptr && Given(given, l)) return l.rules.alone;
    }
    return "";
}

std::string WordRulesRefusal(const OptionWord& row, const LongOptions& o) {
    const WordRules& r = row.rules;
    if (r.noTarget != nullptr && (o.hasTarget || (r.noInterface && !o.interfaces.empty())))
        return r.noTarget;
    // Only the words that read an access value take the option: elsewhere it would read
    // standard input for nothing, or stand for a mistyped command line.
    if (o.accessValueStdin && !r.readsAccessValue) {
        std::vector<std::string> readers;
        for (const OptionWord& w : OptionWords()) {
            if (w.rules.readsAccessValue) readers.emplace_back(w.word);
        }
        return "ERROR! --access-value-stdin gives the access value of " + Listed(readers, " or ") +
               ", and this run sends none\n";
    }
    return "";
}

std::string EachWordRefusal(const OptionWord* row, const std::string& word) {
    if (row != nullptr && !row->help && row->rules.eachPlace != 0) return "";
    return "ERROR! --each takes " + EachWords() + ", not " + word + "\n";
}

std::string NoEachWordLine() { return "ERROR! --each needs " + EachWords() + ", or --plan FILE\n"; }

}  // namespace app
