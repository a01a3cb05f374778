// The long options taken out of a command line before the option scan, and the roles the scan
// gives the words that remain.
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        Case{{"--foo", "-timeout", "--Json", "--", "--help", "--version"},
             {"--foo", "-timeout", "--Json", "--", "--help", "--version"},
             ""},
        // Inside a -setmot list a word is never taken: the name, the values, the closing word.
        Case{{"-setmot", "0x0001", "--json", "--list", "0x0010", "--timeout", "--dry-run"},
             {"-setmot", "0x0001", "--json", "--list", "0x0010", "--timeout"},
             ""},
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
        Case{{"--timeout", "--json"}, {}, "ERROR! --timeout --json: "},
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
