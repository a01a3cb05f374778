// What a dry run shows: the datagrams the run would send, in hex and by their fields.
#include "app/flow/dry_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/scan.h"
#include "tests/support/capture_stdout.h"

namespace {

app::RunState Scanned(std::vector<std::string> words) {
    words.insert(words.begin(), "vendrel");
    std::vector<char*> argv;
    for (auto& s : words) argv.push_back(s.data());
    app::Command c;
    EXPECT_TRUE(app::ScanOptions(static_cast<int>(argv.size()), argv.data(), c).goesOn);
    return c.values;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(DryRun, ShowsEachDatagramTheRunSends) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {{"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"},
         {"  aa 00 00", "Configuration request", "  a2 19 02 a8 c0 00 ff ff ff 01 02 a8 c0 00",
          "ip       192.168.2.25\n", "mask     255.255.255.0\n", "router   192.168.2.1\n"}},
        {{"-setmac", "1.2.3.4.5.6"}, {"  a1 06 05 04 03 02 01 00", "mac      1.2.3.4.5.6\n"}},
        {{"-setcan", "1000"}, {"CAN code 0x1A (1000 kbit/s)"}},
        {{"-setmot", "0x0001", "0x0002", "V\"L", "0x03E8"},
         {"  a5 00", "marker 0x5A, 1 entry",
          "motor 1  byte1 0x01  byte2 0x02  name \"V\\x22L\"  value 0x03E8"}},
        {{"-reset"}, {"Reset request", "  a3 00", "0xA3 reset all settings"}},
    };
    for (const Case& c : cases) {
        app::RunState st = Scanned(c.words);
        const std::string text = app::DryRunText(st);
        EXPECT_EQ(text.rfind("Dry run: nothing is sent.\nDiscovery request", 0), 0u) << text;
        for (const std::string& part : c.parts)
            EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    }
    app::RunState reload = Scanned({"-reload"});
    const std::string text = app::DryRunText(reload);
    EXPECT_FALSE(Has(text, "Configuration request"));
    EXPECT_FALSE(Has(text, "Reset request"));
}

TEST(DryRun, TheCompletionSendsWhatADryRunShows) {
    app::RunState shown = Scanned({"-setip", "10.0.0.9", "255.0.0.0", "10.0.0.1"});
    app::DryRunText(shown);
    app::RunState sent = Scanned({"-setip", "10.0.0.9", "255.0.0.0", "10.0.0.1"});
    ASSERT_TRUE(app::ComposeCommand(sent));
    EXPECT_EQ(std::vector<std::uint8_t>(shown.msg, shown.msg + 104),
              std::vector<std::uint8_t>(sent.msg, sent.msg + 104));
}

TEST(DryRun, ThePasswordFrameHidesTheValue) {
    const std::string text = app::PasswordDryRunText("192.168.2.25");
    EXPECT_TRUE(Has(text, "TCP port 50023 of 192.168.2.25:\n  01 10 00 00 ** ** ** ** 03\n"))
        << text;
}

}  // namespace
