// The long options taken out of a command line before the option scan, and the roles the scan
// gives the words that remain.
#include "app/cli/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/handlers.h"
#include "app/cli/words.h"

namespace {

using app::WordRole;

std::vector<std::string> Left(app::Extracted& x) {
    std::vector<std::string> out;
    for (int k = 1; k < x.Argc(); ++k) out.emplace_back(x.Argv()[k]);
    return out;
}

struct Case {
    std::vector<std::string> words;  // after the program's name
    std::vector<std::string> left;   // the words the scan sees
    std::string error;               // the start of the error line, or empty
};

class Extraction : public ::testing::TestWithParam<Case> {};

TEST_P(Extraction, TakesOutTheLongOptionsOnly) {
    std::vector<std::string> text = GetParam().words;
    text.insert(text.begin(), "vendrel");
    std::vector<char*> argv;
    for (auto& s : text) argv.push_back(s.data());
    app::Extracted x = app::ExtractLongOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Left(x), GetParam().left);
    EXPECT_STREQ(x.Argv()[0], "vendrel");
    EXPECT_EQ(x.Argv()[x.Argc()], nullptr);
    EXPECT_EQ(x.error.substr(0, GetParam().error.size()), GetParam().error) << x.error;
    if (GetParam().error.empty()) {
        EXPECT_EQ(x.error, "");
    }
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Extraction,
    ::testing::Values(
        // Before or after the option words; values as the next word or after "=".
        Case{{"-setcan", "500", "--timeout", "5"}, {"-setcan", "500"}, ""},
        Case{{"--json", "--timeout=2.5", "-setcan", "--dry-run", "500"}, {"-setcan", "500"}, ""},
        Case{{"--interface", "eth0", "--interface=10.0.0.1", "--target", "10.0.0.7", "-reset"},
             {"-reset"},
             ""},
        Case{{"--list"}, {}, ""},
        // Words no long option is: passed on, to be passed over (or acted on) by the scan.
        Case{{"-RELOAD", "hello", "-setpi", "-?", "-"},
             {"-RELOAD", "hello", "-setpi", "-?", "-"},
             ""},
        // Help words are taken out (the run prints the usage); other words of the form are
        // refused in word order, and the words stay for the line that names them.
        Case{{"--foo", "-timeout", "--Json", "--", "--help", "--version"},
             {"--foo", "-timeout", "--Json", "--"},
             "ERROR! --foo: no such option\n"},
        // Inside a -setmot list a word is never taken: the name, the values, the closing word;
        // one of this program's own there is refused.
        Case{{"-setmot", "0x0001", "--json", "--list", "0x0010", "--timeout", "--dry-run"},
             {"-setmot", "0x0001", "--json", "--list", "0x0010", "--timeout"},
             "ERROR! --list stands as the setting name of -setmot entry 1"},
        // Where an entry would begin it is taken out, and the list goes on after it.
        Case{{"-setmot", "--json", "0x0001", "0x0002", "A", "0x0010", ",", "--timeout", "1",
              "0x0003", "0x0004", "B", "0x0020"},
             {"-setmot", "0x0001", "0x0002", "A", "0x0010", ",", "0x0003", "0x0004", "B", "0x0020"},
             ""},
        // A list goes on after an entry's closing word: these are all its words.
        Case{{"-setmot", "0x0001", "0x0002", "A", "0x0010", "0x0003", "0x0004", "--json", "0x0020",
              "--dry-run"},
             {"-setmot", "0x0001", "0x0002", "A", "0x0010", "0x0003", "0x0004", "--json", "0x0020",
              "--dry-run"},
             ""},
        // With too few words left for an entry, the reader reads none of them.
        Case{{"-setmot", "0x0001", "0x0002", "--json"}, {"-setmot", "0x0001", "0x0002"}, ""},
        // After the option that ends the scan, long options are still taken out.
        Case{{"-reset", "--json", "-setmot", "0x0001", "0x0002", "--list", "0x0010"},
             {"-reset", "-setmot", "0x0001", "0x0002", "0x0010"},
             ""},
        // Malformed: the first error wins; the line names the option.
        Case{{"-reset", "--timeout"}, {"-reset"}, "ERROR! --timeout needs a value"},
        Case{{"--timeout", "0", "-reset"}, {"-reset"}, "ERROR! --timeout 0: "},
        Case{{"--timeout", "--json"}, {}, "ERROR! --timeout needs a value"},
        Case{{"--json=yes"}, {}, "ERROR! --json takes no value"},
        Case{{"--interface="}, {}, "ERROR! --interface needs a value"},
        Case{{"--target", "1.2.3"}, {}, "ERROR! --target 1.2.3: "},
        Case{{"--target", "255.255.255.255"}, {}, "ERROR! --target 255.255.255.255: "},
        Case{{"--target", "0.0.0.0", "--timeout", "x"}, {}, "ERROR! --target 0.0.0.0: "}));

TEST(LongOptions, ValuesAreRead) {
    V text = {"vendrel", "--timeout",   "0.25", "--target", "127.0.0.2", "--interface",
              "a",       "--interface", "b",    "--json",   "--list",    "--dry-run"};
    std::vector<char*> argv;
    for (auto& s : text) argv.push_back(s.data());
    const app::Extracted x = app::ExtractLongOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(x.options.timeoutMs, 250u);
    EXPECT_EQ(x.options.timeoutText, "0.25");
    EXPECT_TRUE(x.options.hasTarget);
    EXPECT_EQ(x.options.targetText, "127.0.0.2");
    EXPECT_EQ(x.options.interfaces, (V{"a", "b"}));
    EXPECT_TRUE(x.options.json && x.options.list && x.options.dryRun);
}

TEST(LongOptions, Seconds) {
    const std::pair<const char*, unsigned> good[] = {{"5", 5000},         {"0.5", 500},
                                                     {"0.0001", 1},       {"1.2345", 1235},
                                                     {"86400", 86400000}, {"86400.000", 86400000},
                                                     {"007", 7000}};
    for (auto [text, ms] : good) {
        unsigned got = 0;
        EXPECT_TRUE(app::ParseSeconds(text, got)) << text;
        EXPECT_EQ(got, ms) << text;
    }
    EXPECT_EQ(app::SecondsText(7000), "7");
    EXPECT_EQ(app::SecondsText(1235), "1.235");
    EXPECT_EQ(app::SecondsText(250), "0.25");
    EXPECT_EQ(app::SecondsText(1), "0.001");
    for (const char* bad : {"", "0", "0.000", "-1", "+1", "1e3", "86400.001", "86401",
                            "99999999999999999999", "5s", ".5", "5.", " 5", "0x10"}) {
        unsigned got = 0;
        EXPECT_FALSE(app::ParseSeconds(bad, got)) << bad;
    }
}

TEST(LongOptions, RolesOfTheScan) {
    const char* argv[] = {"vendrel", "-relaod", "-setmot", "0x0001", "0x0002", "-x",
                          "0x0010",  ",",       ".",       "-reset", "-y"};
    int endedAt = 0;
    const auto roles = app::ClassifyWords(11, argv, false, &endedAt);
    const std::vector<WordRole> expected = {
        WordRole::Program, WordRole::PassedOver, WordRole::Option, WordRole::List,
        WordRole::List,    WordRole::List,       WordRole::List,   WordRole::List,
        WordRole::List,    WordRole::Option,     WordRole::Unread};
    EXPECT_EQ(roles, expected);
    EXPECT_EQ(endedAt, 9);

    const char* setcan[] = {"vendrel", "-setcan", "-500"};
    const auto values = app::ClassifyWords(3, setcan, false);
    EXPECT_EQ(values[2], WordRole::Value);
}

}  // namespace

namespace {

app::Extracted Extract(std::vector<std::string>& text) {
    text.insert(text.begin(), "vendrel");
    std::vector<char*> argv;
    for (auto& s : text) argv.push_back(s.data());
    return app::ExtractLongOptions(static_cast<int>(argv.size()), argv.data());
}

struct Refused {
    std::vector<std::string> words;
    std::string error;  // the whole line
};

class RefusedWords : public ::testing::TestWithParam<Refused> {};

// Each of these ends the run with its line before the scan, so before anything is sent.
TEST_P(RefusedWords, EndTheRunWithALineNamingTheWord) {
    std::vector<std::string> text = GetParam().words;
    const app::Extracted x = Extract(text);
    EXPECT_EQ(x.error, GetParam().error);
    EXPECT_EQ(x.help, app::HelpKind::None);
}

const std::string kCloseIt =
    ", where it would be sent to the device: close the entry with \",\" and put the option "
    "before -setmot\n";

INSTANTIATE_TEST_SUITE_P(
    Misspelt, RefusedWords,
    ::testing::Values(
        Refused{{"--dry-rn", "-reset"},
                "ERROR! --dry-rn: no such option (did you mean --dry-run?)\n"},
        Refused{{"--interfce", "eth1", "-reset"},
                "ERROR! --interfce: no such option (did you mean --interface?)\n"},
        Refused{{"-reset", "--dry-rn"},
                "ERROR! --dry-rn: no such option (did you mean --dry-run?)\n"},
        Refused{{"--xyzzy", "-reload"}, "ERROR! --xyzzy: no such option\n"},
        // An option word with a long option's dashes.
        Refused{{"--setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"},
                "ERROR! --setip: no such option (did you mean -setip?)\n"},
        Refused{{"---RESET"}, "ERROR! ---RESET: no such option (did you mean -reset?)\n"},
        Refused{{"--sendpswd=192.168.2.25"},
                "ERROR! --sendpswd=192.168.2.25: no such option (did you mean -sendpswd?)\n"},
        Refused{{"--", "-reload"}, "ERROR! --: no such option\n"},
        // Look-alikes: another number of dashes, a slash, other letter case.
        Refused{{"--Target", "127.0.0.2", "-setmot", "0x0001", "0x0002", "VEL", "0x0010", ","},
                "ERROR! --Target: no such option (did you mean --target?)\n"},
        Refused{{"---json", "-reload"}, "ERROR! ---json: no such option (did you mean --json?)\n"},
        Refused{{"-dry-run", "-reset"},
                "ERROR! -dry-run: no such option (did you mean --dry-run?)\n"},
        Refused{{"-json", "-reset"}, "ERROR! -json: no such option (did you mean --json?)\n"},
        Refused{{"/target", "127.0.0.2", "-setcan", "500"},
                "ERROR! /target: no such option (did you mean --target?)\n"},
        Refused{{"--JSON=1", "-reset"}, "ERROR! --JSON=1: no such option (did you mean --json?)\n"},
        // A setting name or closing word of a list that is a word of this program's own.
        Refused{{"-setmot", "0x0001", "0x0002", "VEL", "0x0010", "--dry-run"},
                "ERROR! --dry-run stands as the closing word of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "VEL", "0x0010", "--json"},
                "ERROR! --json stands as the closing word of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "-h", "0x0010", ","},
                "ERROR! -h stands as the setting name of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "/?", "0x0010"},
                "ERROR! /? stands as the setting name of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "--help", "0x0010"},
                "ERROR! --help stands as the setting name of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "A", "0x0010", "--version"},
                "ERROR! --version stands as the closing word of -setmot entry 1" + kCloseIt},
        Refused{{"-setmot", "0x0001", "0x0002", "A", "0x0010", ",", "0x0003", "0x0004", "--Jsno",
                 "0x0020"},
                "ERROR! --Jsno stands as the setting name of -setmot entry 2" + kCloseIt},
        // A value option takes no --word as its value, and --timeout and --target come once.
        Refused{{"--target", "--json", "-setcan", "500"},
                "ERROR! --target needs a value: --target A.B.C.D\n"},
        Refused{{"--timeout", "--dry-run", "-reset"},
                "ERROR! --timeout needs a value: --timeout SECONDS\n"},
        Refused{{"--interface", "--target", "127.0.0.2", "-setcan", "500"},
                "ERROR! --interface needs a value: --interface NAME or --interface A.B.C.D\n"},
        Refused{{"--timeout", "1", "-reset", "--timeout", "2"},
                "ERROR! --timeout is given twice: give it once\n"},
        Refused{{"--target", "127.0.0.2", "--target=127.0.0.3", "-setcan", "500"},
                "ERROR! --target is given twice: give it once\n"}));

TEST(LongOptions, AValueOptionLeavesTheNextOptionItsOwn) {
    std::vector<std::string> text = {"--target", "--json", "-setcan", "500"};
    app::Extracted x = Extract(text);
    EXPECT_TRUE(x.options.json) << "--json is an option, not the address";
    EXPECT_FALSE(x.options.hasTarget);
    EXPECT_EQ(Left(x), (V{"-setcan", "500"}));
}

struct Help {
    std::vector<std::string> words;
    app::HelpKind kind;
};

class HelpWords : public ::testing::TestWithParam<Help> {};

TEST_P(HelpWords, AskForTheUsageOrTheVersionWhereverTheyStandOutsideAList) {
    std::vector<std::string> text = GetParam().words;
    const app::Extracted x = Extract(text);
    EXPECT_EQ(x.help, GetParam().kind);
    EXPECT_EQ(x.error, "");
}

using app::HelpKind;

INSTANTIATE_TEST_SUITE_P(
    Spellings, HelpWords,
    ::testing::Values(
        Help{{"-help"}, HelpKind::Usage}, Help{{"--HELP"}, HelpKind::Usage},
        Help{{"/help"}, HelpKind::Usage}, Help{{"-H"}, HelpKind::Usage},
        Help{{"/?"}, HelpKind::Usage}, Help{{"---?"}, HelpKind::Usage},
        Help{{"--help=x"}, HelpKind::Usage}, Help{{"-version"}, HelpKind::Version},
        Help{{"--version="}, HelpKind::Version}, Help{{"/VERSION"}, HelpKind::Version},
        // After a mode word, as its value, where a list entry would begin.
        Help{{"-reset", "-h"}, HelpKind::Usage}, Help{{"-reload", "--help"}, HelpKind::Usage},
        Help{{"-setcan", "-h"}, HelpKind::Usage}, Help{{"x", "--version"}, HelpKind::Version},
        Help{{"-setmot", "--help"}, HelpKind::Usage},
        // The first of a help word and a refused word decides.
        Help{{"--help", "--jsno"}, HelpKind::Usage},
        // "-?" is an option word of the scan. "help" and "version" without dashes are help
        // words only where the scan would pass them over (they were none): never as a value,
        // in a motor list, or after a word that ends the scan.
        Help{{"-?"}, HelpKind::None}, Help{{"-helper"}, HelpKind::None},
        Help{{"help"}, HelpKind::Usage}, Help{{"VERSION", "-reset"}, HelpKind::Version},
        Help{{"helpme"}, HelpKind::None}, Help{{"help=x"}, HelpKind::None},
        Help{{"-setcan", "help"}, HelpKind::None}, Help{{"-reset", "help"}, HelpKind::None},
        Help{{"-setmot", "0x0001", "0x0002", "help", "0x0010"}, HelpKind::None}));

TEST(LongOptions, ARefusedWordBeforeAHelpWordDecides) {
    std::vector<std::string> text = {"--jsno", "--help"};
    const app::Extracted x = Extract(text);
    EXPECT_EQ(x.help, HelpKind::None);
    EXPECT_EQ(x.error, "ERROR! --jsno: no such option (did you mean --json?)\n");
}

}  // namespace
