// The simulator's table of words, held against what shows them to a user: the synopsis and
// --help it prints, its manual page and its bash and zsh completions. An option added to the
// table and forgotten in one of them (or the other way round) fails here; so does a refusal
// line that changes.
#include "sim/words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/options.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/shown_texts.h"

namespace {

using testing_support::Captured;
using testing_support::InManual;
using testing_support::Names;
using testing_support::ReadText;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// What a completion offers: for each option after which it offers values, what it offers
// (FILES for file names, the words otherwise, none for nothing), and the options it offers
// where an option stands. Read from its `case ... esac` on the word before, and the one list
// after it: compgen -W '...' (bash) or compadd -- ... (zsh).
struct Completion {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> options;
};

std::string WordsOffered(const std::string& text) {
    // A line continued with "\" is one line.
    std::string body;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const bool continued = text[k] == '\\' && k + 1 < text.size() && text[k + 1] == '\n';
        body += continued ? ' ' : text[k];
        k += continued ? 1 : 0;
    }
    if (body.find("compgen -f") != std::string::npos || body.find("_files") != std::string::npos)
        return "FILES";
    if (const auto at = body.find("compgen -W '"); at != std::string::npos) {
        const auto from = at + 12;
        return body.substr(from, body.find('\'', from) - from);
    }
    if (const auto at = body.find("compadd -- "); at != std::string::npos) {
        const auto from = at + 11;
        return body.substr(from, body.find('\n', from) - from);
    }
    return "";
}

Completion ReadCompletion(const std::string& script) {
    Completion c;
    const auto caseAt = script.find("case ");
    const auto inAt = script.find(" in\n", caseAt);
    const auto esacAt = script.find("esac", inAt);
    if (caseAt == std::string::npos || inAt == std::string::npos || esacAt == std::string::npos)
        return c;
    const std::string branches = script.substr(inAt + 4, esacAt - inAt - 4);
    for (std::size_t from = 0, end; (end = branches.find(";;", from)) != std::string::npos;
         from = end + 2) {
        const std::string branch = branches.substr(from, end - from);
        const auto close = branch.find(')');
        std::string pattern = branch.substr(0, close);
        for (char& ch : pattern)
            if (ch == '|' || ch == '\\') ch = ' ';
        const std::vector<std::string> offered = Split(WordsOffered(branch.substr(close + 1)));
        for (const std::string& option : Split(pattern)) c.values[option] = offered;
    }
    c.options = Split(WordsOffered(script.substr(esacAt)));
    return c;
}

std::vector<std::string> ExpectedValues(const sim::SimWord& w) {
    if (w.kind == sim::WordKind::File) return {"FILES"};
    std::vector<std::string> out;
    for (const sim::ModeName& m : w.modes) out.push_back(m.name);
    return out;
}

const std::string kManual = ReadText(VENDREL_SOURCE_DIR "/doc/vendrel-sim.1.in");
const std::string kBash = ReadText(VENDREL_SOURCE_DIR "/dist/bash-completion/vendrel-sim");
const std::string kZsh = ReadText(VENDREL_SOURCE_DIR "/dist/zsh-completion/_vendrel-sim");

// The manual page's OPTIONS: each option's head line (after .TP) and its paragraph.
std::map<std::string, std::string> ManualOptions() {
    std::map<std::string, std::string> out;
    const auto from = kManual.find(".SH OPTIONS\n");
    const auto to = kManual.find("\n.SH ", from + 1);
    if (from == std::string::npos) return out;
    std::istringstream lines(kManual.substr(from, to - from));
    std::string line, head;
    bool afterTp = false;
    while (std::getline(lines, line)) {
        if (afterTp) head = line;
        afterTp = line == ".TP";
        if (!afterTp && !head.empty()) out[head] += line + "\n";
    }
    return out;
}

// The head line the manual page gives the option: `.BI \-\-delay\-ms " n"`, `.B \-\-verbose`.
std::string ManualHead(const sim::SimWord& w) {
    if (w.value == nullptr) return ".B " + InManual(w.name);
    return ".BI " + InManual(w.name) + " \" " + Lower(w.value) + "\"";
}

TEST(SimWords, TheSourcesAreRead) {
    ASSERT_NE(kManual.find(".TH VENDREL\\-SIM"), std::string::npos);
    ASSERT_NE(kBash.find("complete -F _vendrel_sim"), std::string::npos);
    ASSERT_NE(kZsh.find("#compdef vendrel-sim"), std::string::npos);
}

// The synopsis is made from the table: its words and its line breaks are what the program has
// always printed.
TEST(SimWords, TheSynopsisIsTheTablesInItsLines) {
    EXPECT_EQ(sim::SynopsisText(),
              "usage: vendrel-sim [--address A.B.C.D]... [--delay-ms N] [--replies N] "
              "[--reply-size N]\n"
              "                   [--hostile short|not-aa|oversized|flood] [--hostile-count N]\n"
              "                   [--udp-port N] [--reply-port N] [--http-port N] [--tcp-port N]\n"
              "                   [--send-back HEX]... [--tcp-mode MODE] [--max-connections N]\n"
              "                   [--idle-ms N] [--stall-ms N] [--log FILE] [--capture FILE]\n"
              "                   [--log-limit BYTES] [--state FILE] [--ready-file FILE] "
              "[--run-ms N]\n"
              "                   [--verbose]\n"
              "       vendrel-sim --help | --version\n");
    const std::string help = sim::HelpText();
    EXPECT_EQ(help.rfind(sim::SynopsisText(), 0), 0u);
    EXPECT_NE(help.find("\n  --address A.B.C.D      address reported in replies; again for each "
                        "further gateway\n                         (127.0.0.1)\n"),
              std::string::npos);
    const std::string end = "\n  --version              the version\n\nThe access value";
    EXPECT_NE(help.find(end), std::string::npos);
}

TEST(SimWords, EveryOptionIsShownWhereTheUserLooks) {
    const std::string synopsis = sim::SynopsisText();
    const std::string help = sim::HelpText();
    const std::map<std::string, std::string> manual = ManualOptions();
    const Completion bash = ReadCompletion(kBash);
    const Completion zsh = ReadCompletion(kZsh);
    for (const sim::SimWord& w : sim::SimWords()) {
        SCOPED_TRACE(w.name);
        const std::string name = w.name;
        EXPECT_TRUE(Names(synopsis, name)) << "the synopsis names it";
        EXPECT_NE(help.find("\n  " + name + (w.value ? std::string(" ") + w.value : "") + " "),
                  std::string::npos)
            << "its row in --help";
        const auto page = manual.find(ManualHead(w));
        ASSERT_NE(page, manual.end()) << "the manual page: " << ManualHead(w);
        for (const sim::ModeName& m : w.modes) {
            EXPECT_TRUE(Names(w.help, m.name)) << "--help names the mode " << m.name;
            EXPECT_TRUE(Names(page->second, InManual(m.name))) << "so does the manual page";
        }
        // Where its range is written, it is the table's.
        if (w.kind == sim::WordKind::Number &&
            std::string(w.help).find("..") != std::string::npos) {
            EXPECT_TRUE(Names(w.help, std::to_string(w.lo) + ".." + std::to_string(w.hi)));
        }
        for (const Completion* c : {&bash, &zsh}) {
            SCOPED_TRACE(c == &bash ? "bash" : "zsh");
            const auto v = c->values.find(name);
            EXPECT_EQ(v != c->values.end(), w.value != nullptr) << "a branch for its value";
            if (v != c->values.end()) {
                EXPECT_EQ(v->second, ExpectedValues(w));
            }
        }
    }
}

// Nothing in the completions or among the manual page's options that the table does not hold,
// and the completions offer the options in the table's order, each once.
TEST(SimWords, TheCompletionsAndTheManualHoldOnlyTheTablesOptions) {
    std::vector<std::string> table;
    std::set<std::string> heads;
    for (const sim::SimWord& w : sim::SimWords()) {
        table.push_back(w.name);
        heads.insert(ManualHead(w));
    }
    EXPECT_EQ(ReadCompletion(kBash).options, table);
    EXPECT_EQ(ReadCompletion(kZsh).options, table);
    std::set<std::string> manual;
    for (const auto& [head, text] : ManualOptions()) manual.insert(head);
    EXPECT_EQ(manual, heads);
}

// The modes are named once: what --hostile takes is what the log calls it.
TEST(SimWords, AHostileModeIsLoggedByTheNameItIsGivenBy) {
    for (const sim::ModeName& m : sim::HostileModes()) {
        sim::Options o;
        char arg0[] = "vendrel-sim", arg1[] = "--hostile";
        std::string value = m.name;
        char* argv[] = {arg0, arg1, value.data(), nullptr};
        ASSERT_TRUE(sim::ParseOptions(3, argv, o)) << m.name;
        EXPECT_STREQ(sim::HostileName(o.hostile), m.name);
    }
    EXPECT_STREQ(sim::HostileName(sim::HostileMode::None), "none");
}

// The line that refuses a word, on standard error, and what the scan ends with.
TEST(SimWords, ARefusedWordIsSaidOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"--bogus"}, "vendrel-sim: --bogus: unknown option or missing value\n"},
        {{"--replies"}, "vendrel-sim: --replies: unknown option or missing value\n"},
        {{"--bogus", "1"}, "vendrel-sim: --bogus: unknown option\n"},
        {{"--verbose", "--replies", "0"},
         "vendrel-sim: --replies: expected a number from 1 to 1000, got \"0\"\n"},
        {{"--udp-port", "8x"},
         "vendrel-sim: --udp-port: expected a number from 1 to 65535, got \"8x\"\n"},
        {{"--hostile", "none"}, "vendrel-sim: --hostile: unknown mode\n"},
        {{"--tcp-mode", "Junk"}, "vendrel-sim: --tcp-mode: unknown mode\n"},
        {{"--address", "1.2.3"}, "vendrel-sim: --address: expected a dotted IPv4 address\n"},
        {{"--send-back", "abc"}, "vendrel-sim: --send-back: expected hex digits, two a byte\n"},
        {{"--send-back", std::string(2 * 129, 'a')},
         "vendrel-sim: --send-back: more than one frame can carry\n"},
        {{"--log", "x", "--state", "./x"}, "vendrel-sim: --state ./x: the same file as --log x\n"},
        {{"--replies", "0", "--help"},
         "vendrel-sim: --replies: expected a number from 1 to 1000, got \"0\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"vendrel-sim"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        SCOPED_TRACE(c.line);
        sim::Options o;
        bool ok = true;
        const std::string err = Captured(
            [&] { ok = sim::ParseOptions(static_cast<int>(words.size()), argv.data(), o); },
            stderr);
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, c.line);
    }
}

}  // namespace
