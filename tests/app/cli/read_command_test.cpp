// Reading a command line into one Command: its kind, mode and values, the rules of the tables,
// and what it has to say, in order; nothing is printed while it is read.
#include "app/cli/read_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/rules.h"
#include "app/cli/words.h"
#include "app/flow/run.h"
#include "tests/support/capture_stdout.h"

namespace {

using app::RunKind;
using app::RunMode;
using app::Said;
using testing_support::Captured;

// Reads `words` (word 0, the program, is added) and checks that reading printed nothing.
app::Command Read(std::vector<std::string> words) {
    words.insert(words.begin(), "vendrel");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    app::Command c;
    const std::string out =
        Captured([&] { c = app::ReadCommand(static_cast<int>(words.size()), argv.data()); });
    EXPECT_EQ(out, "") << "reading the words printed";
    return c;
}

TEST(ReadCommand, KindModeAndReportName) {
    struct Case {
        std::vector<std::string> words;
        RunKind kind;
        RunMode mode;
        std::string reportName;
    };
    const Case cases[] = {
        {{"-reset"}, RunKind::Gateway, RunMode::Reset, "reset"},
        {{"-setcan", "500"}, RunKind::Gateway, RunMode::SetCan, "setcan"},
        {{"x", "-setcan", "500"}, RunKind::Refused, RunMode::Reload, "setcan"},
        {{"--list"}, RunKind::List, RunMode::Reload, "list"},
        {{"-sendpswd", "192.168.2.25"}, RunKind::Password, RunMode::SendPassword, "sendpswd"},
        {{"--each", "-setcan", "500"}, RunKind::Session, RunMode::Reload, "setcan"},
        {{"-?"}, RunKind::OptionHelp, RunMode::Reload, "help"},
        {{"-reset", "--help"}, RunKind::Usage, RunMode::Reload, "help"},
        {{"/VERSION"}, RunKind::Version, RunMode::Reload, "version"},
        {{}, RunKind::Refused, RunMode::Reload, "reload"},
        {{"-setcan", "250"}, RunKind::Refused, RunMode::SetCan, "setcan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.words));
        const app::Command c = Read(k.words);
        EXPECT_EQ(c.kind, k.kind);
        EXPECT_EQ(c.values.mode, k.mode);
        EXPECT_EQ(c.reportName, k.reportName);
    }
}

TEST(ReadCommand, ValuesAndDevicesAreReadBeforeTheRun) {
    const app::Command password = Read({"-sendpswd", "010.0.0.2", "--timeout", "3"});
    EXPECT_TRUE(password.password);
    EXPECT_STREQ(password.values.string, "10.0.0.2");  // where the link goes, as read
    EXPECT_EQ(password.options.timeoutMs, 3000u);

    const app::Command session =
        Read({"--each", "--count", "3", "-setip", "10.0.0.5+2", "255.0.0.0", "10.0.0.1"});
    ASSERT_EQ(session.kind, RunKind::Session);
    EXPECT_TRUE(session.each);
    EXPECT_FALSE(session.repeat);
    ASSERT_EQ(session.devices.size(), 3u);
    EXPECT_EQ(session.devices[2].words, "-setip 10.0.0.9 255.0.0.0 10.0.0.1");
    EXPECT_EQ(session.devices[2].st.ip[3], 9);
}

// Each rule is a column of a row, checked in one place: the line of each refusal, and that it
// is the only thing said.
TEST(ReadCommand, TheRulesOfTheTablesRefuse) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const Case cases[] = {
        {{"-reset", "--target", "10.0.0.2"},
         "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
         "that every gateway in reach takes. Use --interface to keep it to one network\n"},
        {{"-sendpswd", "10.0.0.2", "--interface", "lo"},
         "ERROR! --target and --interface choose among the gateways that answer a broadcast; "
         "-sendpswd connects to the address it is given\n"},
        {{"-setcan", "500", "--access-value-stdin"},
         "ERROR! --access-value-stdin gives the access value of -sendpswd, and this run sends "
         "none\n"},
        {{"--list", "--access-value-stdin"},
         "ERROR! --access-value-stdin gives the access value of -sendpswd, and this run sends "
         "none\n"},
        {{"--count", "3", "-setcan", "500"},
         "ERROR! --count and --plan belong to --each: give --each too\n"},
        {{"--each", "--target", "10.0.0.2", "-setcan", "500"},
         "ERROR! --each acts on each next gateway that answers: not with --target\n"},
        {{"--each", "--list"}, "ERROR! --each and --list are sessions of their own: give one\n"},
        {{"--list", "-reset"}, "ERROR! --list is a run of its own: give it without option words\n"},
        {{"--each", "--plan", "rows.txt", "-setcan", "500"},
         "ERROR! --plan gives each device its words: give no option word beside it\n"},
        {{"--each", "-reset"},
         "ERROR! --each takes -setip, -setmac, -setcan or -setmot, not -reset\n"},
        {{"--each", "x"},
         "ERROR! --each needs -setip, -setmac, -setcan or -setmot, or --plan FILE\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.words));
        const app::Command c = Read(k.words);
        EXPECT_EQ(c.kind, RunKind::Refused);
        ASSERT_EQ(c.said.size(), 1u);
        EXPECT_EQ(c.said[0].as, Said::As::Error);
        EXPECT_EQ(c.said[0].text, k.line);
    }
}

// A long option as given on a command line: with a value that its handler takes.
std::vector<std::string> Given(const app::LongWord& l) {
    if (l.kind != app::LongKind::Value) return {l.name};
    const std::string name = l.name;
    return {name, name == "--interface" ? "lo" : name == "--target" ? "10.0.0.2" : "1"};
}

// The columns hold for every row that has them: a word added with a rule is checked by it.
TEST(ReadCommand, EveryRowIsHeldToItsColumns) {
    for (const app::LongWord& l : app::LongWords()) {
        SCOPED_TRACE(l.name);
        std::vector<std::string> words = Given(l);
        words.insert(words.end(), {"-setcan", "500"});
        if (l.rules.onlyWithEach) {
            const app::Command c = Read(words);
            ASSERT_EQ(c.said.size(), 1u);
            EXPECT_EQ(c.said[0].text.rfind("ERROR! ", 0), 0u);
            EXPECT_NE(c.said[0].text.find(std::string(l.name)), std::string::npos);
            EXPECT_NE(c.said[0].text.find(" belong to --each: give --each too\n"),
                      std::string::npos);
        }
        if (l.rules.withEach != nullptr) {
            words.insert(words.begin(), "--each");
            const app::Command c = Read(words);
            ASSERT_EQ(c.said.size(), 1u);
            EXPECT_EQ(c.said[0].text, l.rules.withEach);
        }
    }
    for (const app::OptionWord& row : app::OptionWords()) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(app::EachWordRefusal(&row, row.word).empty(),
                  row.rules.eachPlace != 0 && !row.help);
        if (row.rules.noTarget == nullptr) continue;
        std::vector<std::string> words = {row.word};
        for (int k = 0; k < row.values; ++k) words.emplace_back("10.0.0.2");
        words.insert(words.end(), {"--target", "10.0.0.3"});
        const app::Command c = Read(words);
        ASSERT_EQ(c.said.size(), 1u);
        EXPECT_EQ(c.said[0].text, row.rules.noTarget);
    }
}

TEST(ReadCommand, WhatItHasToSayKeepsItsOrder) {
    // The refusal first, its hint after it.
    const app::Command mac = Read({"-setmac", "00:11:22:33:44:55"});
    ASSERT_EQ(mac.said.size(), 2u);
    EXPECT_EQ(mac.said[0].as, Said::As::Error);
    EXPECT_EQ(mac.said[0].text, "ERROR! Wrong parameter format\n");
    EXPECT_EQ(mac.said[1].as, Said::As::Note);
    EXPECT_NE(mac.said[1].text.find("is written 0.17.34.51.68.85"), std::string::npos);

    // An accepted run may have notes too: they come before it; the words passed over are said
    // once the run has checked the host's interfaces.
    const app::Command multicast = Read({"-setmac", "1.2.3.4.5.6"});
    ASSERT_EQ(multicast.kind, RunKind::Gateway);
    ASSERT_EQ(multicast.said.size(), 1u);
    EXPECT_EQ(multicast.said[0].as, Said::As::Note);
    EXPECT_NE(multicast.said[0].text.find("is a multicast MAC address"), std::string::npos);
    const app::Command passed = Read({"/x", "-reset"});
    ASSERT_EQ(passed.kind, RunKind::Gateway);
    EXPECT_TRUE(passed.said.empty());
    ASSERT_EQ(passed.passedOver.size(), 1u);
    EXPECT_EQ(passed.passedOver[0].rfind("vendrel: passed over \"/x\"", 0), 0u);
}

// A library caller builds the same value without a command line, and the run of it is the run
// of the words.
TEST(ReadCommand, ABuiltCommandRunsAsTheReadOne) {
    app::Command built;
    built.kind = RunKind::Gateway;
    built.values.mode = RunMode::Reset;
    built.reportName = "reset";
    built.options.dryRun = true;
    built.reportsDryRun = true;
    int builtCode = 1;
    const std::string builtOut = Captured([&] { builtCode = app::RunCommand(built); });

    app::Command read = Read({"-reset", "--dry-run"});
    int readCode = 1;
    const std::string readOut = Captured([&] { readCode = app::RunCommand(read); });
    EXPECT_EQ(builtOut, readOut);
    EXPECT_NE(builtOut.find("Reset request, broadcast right after each discovery request"),
              std::string::npos);
    EXPECT_EQ(builtCode, 0);
    EXPECT_EQ(readCode, 0);
}

}  // namespace
