// The table of the command line's words, held against what shows the words to a user: the usage
// text, the manual page and the bash completion. A word added to the table and forgotten in one
// of them (or the other way round) fails here.
#include "app/cli/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/run_state.h"
#include "app/cli/scan.h"
#include "app/cli/usage.h"
#include "gateway/request.h"
#include "tests/support/shown_texts.h"

namespace {

using testing_support::InManual;
using testing_support::Names;
using testing_support::ReadText;

// The words of a completion's list, in order: bash's `local NAME='...'`, zsh's `NAME=(...)`.
std::vector<std::string> ListIn(const std::string& script, const std::string& name) {
    const bool zsh = script.rfind("#compdef", 0) == 0;
    const std::string start = zsh ? "\n" + name + "=(" : "local " + name + "='";
    const auto at = script.find(start);
    if (at == std::string::npos) return {};
    const auto from = at + start.size();
    std::istringstream words(script.substr(from, script.find(zsh ? ')' : '\'', from) - from));
    std::vector<std::string> out;
    for (std::string w; words >> w;) {
        if (w.size() > 2 && w.front() == '\'' && w.back() == '\'') w = w.substr(1, w.size() - 2);
        out.push_back(w);
    }
    return out;
}

std::set<std::string> CompletionList(const std::string& script, const std::string& name) {
    const std::vector<std::string> list = ListIn(script, name);
    return {list.begin(), list.end()};
}

// A completion's `beside` lists, by the word given: bash's `[WORD]='...'`, zsh's `WORD '...'`,
// one a line, the word quoted or not.
std::map<std::string, std::set<std::string>> BesideLists(const std::string& script) {
    const bool zsh = script.rfind("#compdef", 0) == 0;
    std::map<std::string, std::set<std::string>> lists;
    auto at = script.find("beside=(\n");
    if (at == std::string::npos) return lists;
    std::istringstream lines(script.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        line.erase(0, line.find_first_not_of(' '));
        if (line == ")") break;
        const auto keyEnd = zsh ? line.find(' ') : line.find("]=");
        const auto open = line.find('\'', keyEnd);
        if (keyEnd == std::string::npos || open == std::string::npos) continue;
        std::string key = line.substr(zsh ? 0 : 1, keyEnd - (zsh ? 0 : 1));
        key.erase(std::remove(key.begin(), key.end(), '\''), key.end());
        std::istringstream words(line.substr(open + 1, line.rfind('\'') - open - 1));
        for (std::string w; words >> w;) lists[key].insert(w);
    }
    return lists;
}

bool IsHelpWord(const app::LongWord& l) {
    return l.kind == app::LongKind::Help || l.kind == app::LongKind::Version;
}

// The words that may make up one run, by the rule columns of the table: a run of an option
// word (`word`, with its rules), alone or as a device's word of --each, a session of --each
// whose devices a plan gives (`word` null), and --list (`each` false, `word` null), whose run
// is the default mode's. The help words go with any word and are left out.
std::set<std::string> Run(const app::WordRules& r, const char* word, bool each) {
    std::set<std::string> run;
    if (word != nullptr) run.insert(word);
    for (const app::LongWord& l : app::LongWords()) {
        const std::string name = l.name;
        if (IsHelpWord(l) || (name == "--each" && !each)) continue;
        if (each ? l.rules.withEach != nullptr : l.rules.onlyWithEach) continue;
        if (word != nullptr && l.rules.alone != nullptr) continue;
        if (name == "--target" && r.noTarget != nullptr) continue;
        if (name == "--interface" && r.noTarget != nullptr && r.noInterface) continue;
        if (name == "--access-value-stdin" && !r.readsAccessValue) continue;
        run.insert(name);
    }
    return run;
}

std::vector<std::set<std::string>> Runs() {
    std::vector<std::set<std::string>> runs = {
        Run(app::WordOfMode(app::RunState{}.mode).rules, nullptr, false)};
    for (const app::OptionWord& row : app::OptionWords()) {
        runs.push_back(Run(row.rules, row.word, false));
        if (row.rules.eachPlace == 0) continue;
        runs.push_back(Run(row.rules, row.word, true));
        runs.push_back(Run(row.rules, nullptr, true));
    }
    return runs;
}

// The words that share a run with `word`, but `word` itself.
std::set<std::string> Beside(const std::string& word) {
    std::set<std::string> beside;
    for (const std::set<std::string>& run : Runs()) {
        if (run.count(word) != 0) beside.insert(run.begin(), run.end());
    }
    beside.erase(word);
    return beside;
}

// The words of the table but the help words.
std::set<std::string> RuledWords() {
    std::set<std::string> words;
    for (const app::OptionWord& row : app::OptionWords()) words.insert(row.word);
    for (const app::LongWord& l : app::LongWords()) {
        if (!IsHelpWord(l)) words.insert(l.name);
    }
    return words;
}

const std::string kManual = ReadText(VENDREL_SOURCE_DIR "/doc/vendrel.1.in");
const std::string kCompletion = ReadText(VENDREL_SOURCE_DIR "/dist/bash-completion/vendrel");
const std::string kZsh = ReadText(VENDREL_SOURCE_DIR "/dist/zsh-completion/_vendrel");
const std::string kPackageLane = ReadText(VENDREL_SOURCE_DIR "/scripts/lanes/package");
const std::string* const kCompletions[] = {&kCompletion, &kZsh};

// True when the completion's `case` on the word before has a branch for `word`, in bash's
// spelling ("-setip | -setmac)") or zsh's ("-setip|-setmac)").
bool HasValueBranch(const std::string& script, const std::string& word) {
    for (const char* after : {" |", "|", ")"})
        if (script.find("\n    " + word + after) != std::string::npos ||
            script.find(" " + word + after) != std::string::npos ||
            script.find("|" + word + after) != std::string::npos)
            return true;
    return false;
}

TEST(Words, TheSourcesAreRead) {
    ASSERT_NE(kManual.find(".TH VENDREL"), std::string::npos);
    ASSERT_NE(kCompletion.find("complete -F"), std::string::npos);
    ASSERT_NE(kZsh.find("#compdef vendrel"), std::string::npos);
    ASSERT_NE(kPackageLane.find("expect_completion"), std::string::npos);
}

TEST(Words, EveryOptionWordIsShownWhereTheUserLooks) {
    const std::string help = app::HelpText();
    const std::string usage = help + app::UsageRestText();
    for (const app::OptionWord& row : app::OptionWords()) {
        SCOPED_TRACE(row.word);
        const std::string w = row.word;
        if (row.helpLine != nullptr) {
            EXPECT_EQ(std::string(row.helpLine).rfind("use " + w + " -- ", 0), 0u);
            EXPECT_NE(help.find(row.helpLine), std::string::npos);
        }
        EXPECT_TRUE(Names(usage, w)) << "the usage names it";
        EXPECT_NE(kManual.find(".B " + InManual(w)), std::string::npos) << "the manual page";
        for (const std::string* script : kCompletions) {
            SCOPED_TRACE(script == &kZsh ? "zsh" : "bash");
            EXPECT_EQ(CompletionList(*script, "modes").count(w), 1u) << "the completion offers it";
            if (row.values > 0) {
                EXPECT_TRUE(HasValueBranch(*script, w)) << "no offer of words as its values";
            }
        }
    }
    // "-?" has no line of its own in the help.
    EXPECT_EQ(help.find("-?"), std::string::npos);
}

TEST(Words, EveryLongOptionIsShownWhereTheUserLooks) {
    const std::string usage = app::UsageRestText();
    for (const app::LongWord& l : app::LongWords()) {
        SCOPED_TRACE(l.name);
        const std::string name = l.name;
        const std::string shown = l.shown != nullptr ? l.shown : l.name;
        EXPECT_NE(usage.find("\n  " + shown + (l.value != nullptr ? std::string(" ") : "")),
                  std::string::npos)
            << "its row in the usage";
        EXPECT_NE(kManual.find(InManual(name)), std::string::npos) << "the manual page";
        if (l.kind == app::LongKind::Value) {
            EXPECT_NE(kManual.find(".BI " + InManual(name) + " "), std::string::npos);
        }
        for (const std::string* script : kCompletions) {
            SCOPED_TRACE(script == &kZsh ? "zsh" : "bash");
            EXPECT_EQ(CompletionList(*script, "long").count(name) +
                          CompletionList(*script, "modes").count(name),
                      1u)
                << "the completion offers it";
            if (l.kind == app::LongKind::Value) {
                EXPECT_TRUE(HasValueBranch(*script, name)) << "no offer of words as its value";
            }
        }
    }
}

// Nothing in the completions that the table does not hold.
TEST(Words, TheCompletionsOfferOnlyTheTablesWords) {
    std::set<std::string> table;
    for (const app::OptionWord& row : app::OptionWords()) table.insert(row.word);
    for (const app::LongWord& l : app::LongWords()) table.insert(l.name);
    for (const std::string* script : kCompletions) {
        SCOPED_TRACE(script == &kZsh ? "zsh" : "bash");
        std::set<std::string> offered = CompletionList(*script, "modes");
        offered.merge(CompletionList(*script, "long"));
        EXPECT_EQ(offered, table);
    }
}

// The long options are offered in the table's order.
TEST(Words, TheLongOptionsAreOfferedInTheTablesOrder) {
    const std::vector<std::string> beside = ListIn(kCompletion, "long");
    std::vector<std::string> inOrder;
    for (const app::LongWord& l : app::LongWords()) {
        if (std::find(beside.begin(), beside.end(), l.name) != beside.end())
            inOrder.push_back(l.name);
    }
    EXPECT_EQ(beside, inOrder);
    EXPECT_EQ(ListIn(kZsh, "long"), inOrder);
}

// Each word given narrows what is offered to the words that share a run with it by the table's
// rule columns: the completions hold that set for each word that does not go with every other
// word, and no list for one that does.
TEST(Words, TheCompletionsOfferWhatTheRulesLetStandBesideAWord) {
    const std::set<std::string> words = RuledWords();
    EXPECT_EQ(Beside("--json").size() + 1, words.size()) << "a word with no rule goes with any";
    for (const std::string* script : kCompletions) {
        SCOPED_TRACE(script == &kZsh ? "zsh" : "bash");
        std::map<std::string, std::set<std::string>> lists = BesideLists(*script);
        ASSERT_FALSE(lists.empty());
        for (const std::string& word : words) {
            SCOPED_TRACE(word);
            std::set<std::string> others = words;
            others.erase(word);
            const std::set<std::string> beside = Beside(word);
            if (beside == others) {
                EXPECT_EQ(lists.count(word), 0u);
            } else {
                EXPECT_EQ(lists[word], beside);
            }
            lists.erase(word);
        }
        for (const auto& [word, list] : lists)
            ADD_FAILURE() << "a list for no word of the table: " << word;
    }
}

// The package lane's written-out offers after a word (-reset, --list, -?, a device's word of
// --each) are the long options the rules let stand there, in the table's order, and --help.
TEST(Words, ThePackageLanesOffersAfterAWordAreTheRules) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-reset"}, "vendrel -reset --\n"},
        {{"--list"}, "vendrel --list \"\"\n"},
        {{"-?"}, "vendrel \"-?\" --\n"},
        {{"--each", "-setip"},
         "vendrel --each -setip 192.168.2.25+1 255.255.255.0 192.168.2.1 --\n"},
    };
    for (const auto& [given, line] : cases) {
        SCOPED_TRACE(line);
        std::string want;
        for (const app::LongWord& l : app::LongWords()) {
            bool offered = l.kind == app::LongKind::Help;
            if (!IsHelpWord(l)) {
                offered = true;
                for (const std::string& w : given) offered = offered && Beside(w).count(l.name);
            }
            if (!offered) continue;
            if (!want.empty()) want += ' ';
            want += l.name;
        }
        std::string expected = "expect_completion \"";
        expected += want;
        expected += "\" ";
        expected += line;
        EXPECT_NE(kPackageLane.find(expected), std::string::npos) << want;
    }
}

// The command byte and the mode are one mapping: each command byte is one row's.
TEST(Words, ModesAndCommandBytes) {
    std::set<int> commands;
    for (const app::OptionWord& row : app::OptionWords()) {
        SCOPED_TRACE(row.word);
        if (row.help) continue;
        EXPECT_EQ(&app::WordOfMode(row.mode), &row);
        EXPECT_EQ(app::FindOptionWord(row.word), &row);
        if (row.command == 0) continue;
        EXPECT_TRUE(commands.insert(row.command).second) << "one row a command byte";
        EXPECT_STRNE(gateway::CommandName(row.command), "unknown");
        // A command sent once at the completion has its line there.
        EXPECT_EQ(row.sends == app::Sends::Once, row.completion != nullptr);
    }
}

// A word without dashes that spells one of the table's words names it; "-?" is never the word
// meant, neither spelt bare nor as the nearest to a short typo.
TEST(Words, WordsSpeltWithoutDashesAndNearWords) {
    const std::pair<const char*, const char*> spelt[] = {
        {"reset", "-reset"},        {"SetIP", "-setip"},
        {"list", "--list"},         {"DRY-RUN", "--dry-run"},
        {"timeout=5", "--timeout"}, {"?", nullptr},
        {"-reset", nullptr},        {"/list", nullptr},
        {"resets", nullptr},        {"", nullptr},
    };
    for (const auto& [word, meant] : spelt) {
        SCOPED_TRACE(word);
        const char* got = app::SpelledWord(word);
        EXPECT_EQ(got == nullptr, meant == nullptr);
        if (got != nullptr && meant != nullptr) {
            EXPECT_STREQ(got, meant);
        }
    }
    for (const char* typo : {"-v", "-V", "-l", "-!", "/?x"}) {
        const char* near = app::NearestWord(typo);
        EXPECT_TRUE(near == nullptr || std::string(near) != "-?") << typo;
    }
    EXPECT_STREQ(app::NearestWord("-relaod"), "-reload");
}

}  // namespace
