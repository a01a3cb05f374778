// The table of the command line's words, held against what shows the words to a user: the usage
// text, the manual page and the bash completion. A word added to the table and forgotten in one
// of them (or the other way round) fails here.
#include "app/words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "app/options.h"
#include "app/usage.h"
#include "gateway/request.h"
#include "tests/support/capture_stdout.h"

namespace {

using testing_support::Captured;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A word as the manual page writes it: every "-" escaped.
std::string InManual(const std::string& word) {
    std::string s;
    for (char c : word) s += c == '-' ? std::string("\\-") : std::string(1, c);
    return s;
}

// The words of the completion's `local NAME='...'` list.
std::set<std::string> CompletionList(const std::string& script, const std::string& name) {
    const std::string start = "local " + name + "='";
    const auto at = script.find(start);
    if (at == std::string::npos) return {};
    const auto from = at + start.size();
    std::istringstream words(script.substr(from, script.find('\'', from) - from));
    std::set<std::string> out;
    for (std::string w; words >> w;) out.insert(w);
    return out;
}

const std::string kManual = Read(VENDREL_SOURCE_DIR "/doc/vendrel.1.in");
const std::string kCompletion = Read(VENDREL_SOURCE_DIR "/dist/bash-completion/vendrel");

// True when `text` names `word`: not as the start of a longer word.
bool Names(const std::string& text, const std::string& word) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-') return true;
    }
    return false;
}

// True when the completion's `case $prev in` has a branch for `word`.
bool HasValueBranch(const std::string& word) {
    return kCompletion.find(word + " |") != std::string::npos ||
           kCompletion.find(word + ")") != std::string::npos;
}

TEST(Words, TheSourcesAreRead) {
    ASSERT_NE(kManual.find(".TH VENDREL"), std::string::npos);
    ASSERT_NE(kCompletion.find("complete -F"), std::string::npos);
}

TEST(Words, EveryOptionWordIsShownWhereTheUserLooks) {
    const std::string help = Captured([] { app::PrintHelp(); });
    const std::string usage = help + Captured([] { app::PrintUsageRest(); });
    const std::set<std::string> modes = CompletionList(kCompletion, "modes");
    for (const app::OptionWord& row : app::OptionWords()) {
        SCOPED_TRACE(row.word);
        const std::string w = row.word;
        if (row.helpLine != nullptr) {
            EXPECT_EQ(std::string(row.helpLine).rfind("use " + w + " -- ", 0), 0u);
            EXPECT_NE(help.find(row.helpLine), std::string::npos);
        }
        EXPECT_TRUE(Names(usage, w)) << "the usage names it";
        EXPECT_NE(kManual.find(".B " + InManual(w)), std::string::npos) << "the manual page";
        EXPECT_EQ(modes.count(w), 1u) << "the completion offers it";
        if (row.values > 0) {
            EXPECT_TRUE(HasValueBranch(w)) << "no offer of words as its values";
        }
    }
    // "-?" has no line of its own in the help.
    EXPECT_EQ(help.find("-?"), std::string::npos);
}

TEST(Words, EveryLongOptionIsShownWhereTheUserLooks) {
    const std::string usage = Captured([] { app::PrintUsageRest(); });
    const std::set<std::string> modes = CompletionList(kCompletion, "modes");
    const std::set<std::string> longs = CompletionList(kCompletion, "long");
    for (const app::LongWord& l : app::LongWords()) {
        SCOPED_TRACE(l.name);
        const std::string name = l.name;
        const std::string shown = l.shown != nullptr ? l.shown : l.name;
        EXPECT_NE(usage.find("\n  " + shown + (l.value != nullptr ? std::string(" ") : "")),
                  std::string::npos)
            << "its row in the usage";
        EXPECT_NE(kManual.find(InManual(name)), std::string::npos) << "the manual page";
        EXPECT_EQ(longs.count(name) + modes.count(name), 1u) << "the completion offers it";
        if (l.kind == app::LongKind::Value) {
            EXPECT_NE(kManual.find(".BI " + InManual(name) + " "), std::string::npos);
            EXPECT_TRUE(HasValueBranch(name)) << "no offer of words as its value";
        }
    }
}

// Nothing in the completion or among the manual page's options that the table does not hold.
TEST(Words, TheCompletionOffersOnlyTheTablesWords) {
    std::set<std::string> table;
    for (const app::OptionWord& row : app::OptionWords()) table.insert(row.word);
    for (const app::LongWord& l : app::LongWords()) table.insert(l.name);
    std::set<std::string> offered = CompletionList(kCompletion, "modes");
    offered.merge(CompletionList(kCompletion, "long"));
    EXPECT_EQ(offered, table);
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
