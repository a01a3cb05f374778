// The long options and the words around them, against the simulated gateway (two gateways where
// it matters), each case in a private network namespace: --timeout, --target, --list, --json,
// --dry-run, and the misspelt word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using nlohmann::json;

using harness::kBanner;
using harness::kDiscovery;
const std::string kNoGatewayTail =
    " s: check that the device was rebooted, that its network cable is plugged in, and that the "
    "firewall lets replies in on UDP port 50027\n";
const std::string kValueEnv = "VENDREL_ACCESS_VALUE=0x1A010203";
const std::string kSimValueEnv = "VENDREL_SIM_ACCESS_VALUE=0x1A010203";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class VendrelWords : public harness::NamespaceTest {};

TEST_F(VendrelWords, TimeoutEndsARunThatNoGatewayAnswers) {
    struct Case {
        std::vector<std::string> sim;  // empty: no gateway at all
        std::vector<std::string> words;
        std::string seconds;
    };
    const Case cases[] = {
        {{}, {"-setcan", "500", "--timeout", "0.5"}, "0.5"},
        // The gateway answers, but only after the bound.
        {{"--address", "127.0.0.2", "--delay-ms", "3000"}, {"--timeout", "1", "-reset"}, "1"},
        {{"--address", "127.0.0.2", "--delay-ms", "3000"},
         {"--timeout", "0.4", "--target", "127.0.0.9", "-setmac", "1.2.3.4.5.6"},
         "0.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::Show(c.words));
        std::unique_ptr<harness::Sim> sim;
        if (!c.sim.empty()) sim = std::make_unique<harness::Sim>(c.sim);
        const auto r = harness::RunVendrel(c.words);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 255);
        const bool targeted =
            std::find(c.words.begin(), c.words.end(), "--target") != c.words.end();
        const std::string who =
            targeted ? "Gateway 127.0.0.9 did not answer" : "No gateway answered";
        EXPECT_EQ(r.out,
                  kBanner + kDiscovery + "ERROR! " + who + " within " + c.seconds + kNoGatewayTail);
        EXPECT_GE(r.seconds, std::stod(c.seconds));
        EXPECT_LT(r.seconds, std::stod(c.seconds) + 2.0);
        if (!sim) continue;
        sim->Stop();
        const auto reqs = sim->Log("request");
        EXPECT_FALSE(reqs.empty());
        for (auto& q : reqs) EXPECT_EQ(q.to, "255.255.255.255") << "no command after no answer";
    }
}

// Two gateways answer every broadcast, in the order the sim is given them; the run acts on the
// target alone, whichever answers first.
TEST_F(VendrelWords, TheTargetAmongTwoGatewaysIsTheOneConfigured) {
    for (const auto& order : {std::vector<std::string>{"127.0.0.2", "127.0.0.3"},
                              std::vector<std::string>{"127.0.0.3", "127.0.0.2"}}) {
        harness::Sim sim({"--address", order[0], "--address", order[1], "--delay-ms", "100"});
        const auto r = harness::RunVendrel({"-setcan", "1000", "--target", "127.0.0.2"});
        sim.Stop();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kBanner + kDiscovery +
                             "        Connect to 127.0.0.2\n        and update its CAN baud rate");
        const auto reqs = sim.Log("request");
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs.back().to, "127.0.0.2");
        EXPECT_EQ(reqs.back().bytes[0], 0xA4);
        for (auto& q : reqs) EXPECT_NE(q.to, "127.0.0.3");
        const std::size_t named = Count(r.err,
                                        "passed over gateway 127.0.0.3: it is not the "
                                        "--target 127.0.0.2\n");
        // The other gateway's reply is named once when it came before the target's.
        EXPECT_EQ(named, order[0] == "127.0.0.3" ? 1u : named) << r.err;
        EXPECT_LE(named, 1u) << r.err;
        if (order[0] == "127.0.0.3") {
            EXPECT_NE(r.err.find("2 gateways answered: 127.0.0.3, 127.0.0.2; this run acts on "
                                 "127.0.0.2\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

// Both gateways answer one right after the other, so a run that completes between the two
// replies sees one gateway only, and then rightly says nothing. The sim answers the first request
// 10 ms after it came, half a cycle of the utility's, so that both replies land while the utility
// sleeps, far from its next look at the count (answered at once, or when a longer delay ends, they
// land right after one of its broadcasts, next to that look). A few runs, each checked in full,
// must show the line at least once.
TEST_F(VendrelWords, SeveralGatewaysAreNamedOnStandardError) {
    constexpr int kRuns = 5;
    int named = 0;
    for (int run = 0; run < kRuns && named == 0; ++run) {
        harness::Sim sim({"--address", "127.0.0.2", "--address", "127.0.0.3", "--delay-ms", "10"});
        const auto r = harness::RunVendrel({"-setcan", "500"});
        sim.Stop();
        ASSERT_EQ(r.exitCode, 0);
        const std::string acted = r.out.substr(r.out.find("Connect to ") + 11, 9);
        EXPECT_EQ(sim.Log("request").back().to, acted);
        if (r.err.empty()) continue;
        EXPECT_EQ(r.err, "vendrel: 2 gateways answered: 127.0.0.2, 127.0.0.3; this run acts on " +
                             acted + "\n");
        ++named;
    }
    EXPECT_EQ(named, 1) << "no run of " << kRuns << " named both gateways";
}

// --quiet keeps the run's own lines and errors and nothing else: no status line at a terminal,
// no note about a passed-over word, a passed-over gateway or several gateways. The same run
// without it writes each of those.
TEST_F(VendrelWords, QuietKeepsOnlyTheRunsOwnLines) {
    // A "." ends the motor list; the word after it is passed over.
    const std::vector<std::string> words = {"--target", "127.0.0.3", "-setmot", "0x0001", "0x0002",
                                            "VEL",      "0x0010",    ",",       ".",      "-bogus"};
    const std::string out =
        kBanner + kDiscovery + "        Connect to 127.0.0.3\n        and update motors settings";
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        harness::Sim sim({"--address", "127.0.0.2", "--address", "127.0.0.3", "--delay-ms", "300"});
        harness::RunOptions opts;
        opts.stderrTerminal = true;
        std::vector<std::string> line = words;
        if (quiet) line.insert(line.begin(), "--quiet");
        const auto r = harness::RunVendrel(line, opts);
        sim.Stop();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(sim.Log("request").back().to, "127.0.0.3");
        if (quiet) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        for (const char* note : {"Waiting for a gateway", "passed over \"-bogus\"",
                                 "passed over gateway 127.0.0.2", "2 gateways answered"})
            EXPECT_NE(r.err.find(note), std::string::npos) << note << " in " << r.err;
    }
}
HARNESS_TEST_LABEL(VendrelWords, QuietKeepsOnlyTheRunsOwnLines, "console");

TEST_F(VendrelWords, ListNamesEveryGatewayThatAnswered) {
    struct Case {
        std::vector<std::string> addresses;
    };
    for (const auto& addresses : {std::vector<std::string>{}, std::vector<std::string>{"127.0.0.2"},
                                  std::vector<std::string>{"127.0.0.2", "127.0.0.3"}}) {
        std::vector<std::string> args = {"--delay-ms", "0", "--replies", "2"};
        for (auto& a : addresses) args.insert(args.end(), {"--address", a});
        std::unique_ptr<harness::Sim> sim;
        if (!addresses.empty()) sim = std::make_unique<harness::Sim>(args);
        harness::FakeOpener opener;
        harness::RunOptions opts;
        opts.env = {opener.PathEnv()};
        const auto r = harness::RunVendrel({"--list", "--timeout", "0.6"}, opts);
        EXPECT_FALSE(r.timedOut);
        EXPECT_GE(r.seconds, 0.6) << "a list waits for the whole bound";
        EXPECT_TRUE(opener.Urls().empty()) << "a list opens no page";
        if (addresses.empty()) {
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(r.out, kBanner + kDiscovery + "ERROR! No gateway answered within 0.6" +
                                 kNoGatewayTail);
            continue;
        }
        sim->Stop();
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.out.rfind(kBanner + kDiscovery, 0), 0u) << r.out;
        const std::string lines = r.out.substr(kBanner.size() + kDiscovery.size());
        // A line a gateway, then the closing count.
        EXPECT_EQ(Count(lines, "\n"), addresses.size() + 1) << lines;
        const std::string closing = std::to_string(addresses.size()) +
                                    (addresses.size() == 1 ? " gateway" : " gateways") +
                                    " answered\n";
        EXPECT_EQ(lines.substr(lines.size() - std::min(lines.size(), closing.size())), closing);
        for (auto& a : addresses) {
            const auto at = lines.find(a + " ");
            ASSERT_NE(at, std::string::npos) << lines;
            const std::string line = lines.substr(at, lines.find('\n', at) - at);
            EXPECT_NE(line.find(" from 127.0.0.1 "), std::string::npos) << line;
            if (!harness::UtilityIsWindowsProgram()) {
                EXPECT_NE(line.find(" on lo "), std::string::npos) << line;
            }
            EXPECT_NE(line.find(" first reply at "), std::string::npos) << line;
        }
        for (auto& q : sim->Log("request")) {
            EXPECT_EQ(q.to, "255.255.255.255");
            EXPECT_EQ(q.bytes[0], 0xAA) << "a list sends the boot-load request and nothing else";
        }
    }
}

// What a run sent to the sim, request or password: nothing, for a refused or help line.
void ExpectNothingSent(harness::Sim& sim) {
    platform::SleepMs(50);
    sim.Stop();
    EXPECT_TRUE(sim.Log("request").empty());
    EXPECT_TRUE(sim.Log("password").empty());
}

TEST_F(VendrelWords, RefusedAndDryRunsSendNothing) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"}, {kSimValueEnv});
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string after;  // what follows the banner on standard output; empty: not checked
    };
    const Case cases[] = {
        {{"-reset", "--target", "127.0.0.2"},
         255,
         "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
         "that every gateway in reach takes. Use --interface to keep it to one network\n"},
        {{"--timeout", "-1", "-reset"},
         255,
         "ERROR! --timeout -1: give the seconds to wait as a decimal number above 0 and at most "
         "86400\n"},
        {{"--list", "-reset"},
         255,
         "ERROR! --list is a run of its own: give it without option words\n"},
        {{"--interface", "nosuch0", "-reset"}, 255, ""},
        {{"-sendpswd", "127.0.0.2", "--target", "127.0.0.2"},
         255,
         "ERROR! --target and --interface choose among the gateways that answer a broadcast; "
         "-sendpswd connects to the address it is given\n"},
        {{"--dry-run", "-setcan", "500"}, 0, ""},
        {{"-reset", "--dry-run"}, 0, ""},
        {{"--dry-run"}, 255, "ERROR! Select mode. Use -? flag for help\n"},
        {{"--dry-run", "-setcan", "250"}, 255, "ERROR! Unsupported CAN baud rate\n"},
        {{"--dry-run", "--list"}, 0, ""},
        {{"--dry-run", "-sendpswd", "127.0.0.2"}, 0, ""},
        {{"--dry-run", "-setmot", "0x0001", "0x0002", "VEL", "0x03E8"}, 0, ""},
    };
    harness::RunOptions opts;
    opts.env = {kValueEnv};
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::Show(c.words));
        const auto r = harness::RunVendrel(c.words, opts);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        if (!c.after.empty()) {
            EXPECT_EQ(r.out, kBanner + c.after);
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out.rfind(kBanner + "Dry run: nothing is sent.\n", 0), 0u) << r.out;
        }
        EXPECT_EQ(Lower(r.out + r.err).find("1a010203"), std::string::npos);
    }
    ExpectNothingSent(sim);
}

// Every run that fails says why in a word of its own beside the human line.
TEST_F(VendrelWords, EveryFailureHasItsErrorCode) {
    // For "bind": the port the answers come to, held by another program.
    platform::UniqueSocket holder;
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> env;
        std::string code;
        std::string error;  // the start of the error line
    };
    const Case cases[] = {
        {{"-setcan", "250"}, {}, "usage", "ERROR! Unsupported CAN baud rate"},
        {{"--timeout", "x", "-reset"}, {}, "usage", "ERROR! --timeout x: "},
        {{}, {}, "usage", "ERROR! Select mode."},
        {{"-setcan", "1000", "--timeout", "0.3"}, {}, "no-gateway", "ERROR! No gateway answered"},
        {{"--list", "--timeout", "0.3"}, {}, "no-gateway", "ERROR! No gateway answered"},
        {{"--interface", "nosuch0", "-reset"}, {}, "interface", "ERROR! --interface nosuch0: "},
        {{"-sendpswd", "127.0.0.2"}, {}, "access-value", "ERROR! No access value: "},
        {{"-sendpswd", "127.0.0.2"}, {kValueEnv}, "connect", "Can't connect to remote tcp socket."},
        {{"-setcan", "1000", "--timeout", "5"}, {}, "bind", "Can't bind udp socket."},
        {{"-?"}, {}, "help", "-? prints the help"},  // it had none
    };
    for (const Case& c : cases) {
        const bool bind = c.code == "bind";
        SCOPED_TRACE(c.code);
        if (bind) {
            holder.Reset(platform::OpenUdpSocket());
            ASSERT_TRUE(platform::Bind(holder.Get(), platform::kAnyAddress, 50027));
        }
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "--json");
        harness::RunOptions opts;
        opts.env = c.env;
        opts.stdinNull = true;
        const auto r = harness::RunVendrel(words, opts);
        if (bind) holder.Reset();
        EXPECT_EQ(r.exitCode, 255) << "as without --json";
        ASSERT_TRUE(json::accept(r.out)) << r.out;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["error_code"], c.code) << r.out;
        ASSERT_TRUE(j["error"].is_string()) << r.out;
        EXPECT_EQ(j["error"].get<std::string>().rfind(c.error, 0), 0u) << r.out;
    }
}

// Standard output holds exactly one JSON object in every mode; the rest goes to standard error.
TEST_F(VendrelWords, JsonInEveryMode) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"}, {kSimValueEnv});
    harness::FakeOpener opener;
    struct Case {
        std::vector<std::string> words;
        std::string mode;
        int exit;
        std::string gateway;  // empty: null
        std::string request;  // the start of the request's hex; "null"; or "-" for no key
        std::string error;    // empty: null
    };
    const Case cases[] = {
        {{"--json", "-reload"}, "reload", 0, "127.0.0.2", "null", ""},
        {{"-reset", "--json"}, "reset", 0, "127.0.0.2", "a3000000", ""},
        {{"-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1", "--json"},
         "setip",
         0,
         "127.0.0.2",
         "a21902a8c000ffffff0102a8c000",
         ""},
        {{"--json", "-setmac", "1.2.3.4.5.6"}, "setmac", 0, "127.0.0.2", "a1060504030201", ""},
        {{"--json", "-setcan", "500"}, "setcan", 0, "127.0.0.2", "a41c00", ""},
        {{"--json", "-setmot", "0x0001", "0x0002", "VEL", "0x03E8"},
         "setmot",
         0,
         "127.0.0.2",
         "a5",
         ""},
        {{"--json", "-sendpswd", "127.0.0.2"}, "sendpswd", 0, "127.0.0.2", "-", ""},
        {{"--json", "--list", "--timeout", "1"}, "list", 0, "", "null", ""},
        {{"--json", "-?"}, "help", -1, "", "null", "-? prints the help and ends the run with -1"},
        {{"--json", "--help"}, "help", 0, "", "null", ""},
        {{"--json", "--version"}, "version", 0, "", "null", ""},
        {{"--json", "-setcan", "250"},
         "setcan",
         -1,
         "",
         "null",
         "ERROR! Unsupported CAN baud rate"},
        {{"--json", "--timeout", "x", "-reset"},
         "reload",
         -1,
         "",
         "null",
         "ERROR! --timeout x: give the seconds to wait as a decimal number above 0 and at most "
         "86400"},
        {{"--json", "--dry-run", "-setcan", "1000"}, "setcan", 0, "", "a41a00", ""},
        {{"--json", "--dry-run", "-sendpswd", "127.0.0.2"}, "sendpswd", 0, "", "-", ""},
        {{"--json", "-sendpswd", "127.0.0.2", "\xff\"\\"},
         "sendpswd",
         -1,
         "",
         "-",
         "ERROR! Wrong parameter format"},
    };
    harness::RunOptions opts;
    opts.env = {kValueEnv, opener.PathEnv()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.words[1]);
        const auto r = harness::RunVendrel(c.words, opts);
        EXPECT_EQ(r.exitCode, c.exit == 0 ? 0 : 255);
        EXPECT_EQ(Count(r.out, "\n"), 1u) << r.out;
        ASSERT_TRUE(json::accept(r.out)) << r.out;
        const json j = json::parse(r.out);
        EXPECT_EQ(r.err.rfind(kBanner, 0), 0u) << "the rest goes to standard error: " << r.err;
        EXPECT_EQ(j["mode"], c.mode);
        EXPECT_EQ(j["exit"], c.exit);
        if (c.gateway.empty()) {
            EXPECT_TRUE(j["gateway"].is_null()) << r.out;
        } else {
            EXPECT_EQ(j["gateway"], c.gateway);
        }
        if (c.request == "-") {
            EXPECT_FALSE(j.contains("request"));
            EXPECT_EQ(j["connected"], c.exit == 0 && c.words[1] != "--dry-run");
        } else if (c.request == "null") {
            EXPECT_TRUE(j["request"].is_null()) << r.out;
        } else {
            ASSERT_TRUE(j["request"].is_string()) << r.out;
            const std::string hex = j["request"];
            EXPECT_EQ(hex.size(), 208u);
            EXPECT_EQ(hex.rfind(c.request, 0), 0u) << hex;
            EXPECT_EQ(j["sent"], c.words[1] != "--dry-run");
        }
        if (c.error.empty()) {
            EXPECT_TRUE(j["error"].is_null()) << r.out;
            EXPECT_TRUE(j["error_code"].is_null()) << r.out;
        } else {
            EXPECT_EQ(j["error"], c.error);
        }
        if (c.mode == "reload" && c.exit == 0) {
            EXPECT_EQ(j["url"], "http://127.0.0.2");
            EXPECT_EQ(j["page_opened"], true);
        }
        ASSERT_TRUE(j["gateways"].is_array());
        for (auto& g : j["gateways"]) {
            for (const char* key : {"address", "from", "interface", "first_ms", "replies"})
                EXPECT_TRUE(g.contains(key)) << key;
        }
        if (c.mode == "list") {
            ASSERT_EQ(j["gateways"].size(), 1u);
            EXPECT_EQ(j["gateways"][0]["address"], "127.0.0.2");
            EXPECT_EQ(j["gateways"][0]["from"], "127.0.0.1");
            EXPECT_GE(j["gateways"][0]["replies"].get<int>(), 1);
        }
        // The access value, in no form: hex either way round, or decimal.
        const std::string all = Lower(r.out + r.err);
        for (const char* form : {"1a010203", "0302011a", "436273667", "1a 01 02 03", "03 02 01 1a"})
            EXPECT_EQ(all.find(form), std::string::npos) << form;
    }
    sim.Stop();
    EXPECT_EQ(sim.Log("password").size(), 1u);
}

TEST_F(VendrelWords, AMisspeltWordIsNamedOnStandardErrorOnly) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"});
    struct Case {
        std::vector<std::string> words;
        std::string warned;  // empty: nothing
        std::string out;     // after the banner and the discovery line
    };
    const Case cases[] = {
        {{"-relaod", "-reset"},
         "vendrel: passed over \"-relaod\", which is no option word (did you mean -reload?); "
         "this run resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        {{"-reset", "/x"},
         "vendrel: passed over \"/x\", which is no option word; this run "
         "resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        // A setting name is a word of the list, never a misspelt option.
        {{"-setmot", "0x0001", "0x0002", "-zz", "0x0010"},
         "",
         "        Connect to 127.0.0.2\n        and update motors settings"},
        {{"-setmot", ".", "-setpi"},
         "vendrel: passed over \"-setpi\", which is no option word (did you mean -setip?); this "
         "run sends the motor settings of -setmot\n",
         "        Connect to 127.0.0.2\n        and update motors settings"},
        // Words that spell an option word or a long option without its dashes were passed
        // over in silence; a short typo was pointed at "-?".
        {{"reset", "-reset"},
         "vendrel: passed over \"reset\", which is no option word (did you mean -reset?); this "
         "run resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        {{"SetIP", "192.168.2.25", "-reset"},
         "vendrel: passed over \"SetIP\", which is no option word (did you mean -setip?); this "
         "run resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        {{"list", "-reset"},
         "vendrel: passed over \"list\", which is no option word (did you mean --list?); this "
         "run resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        {{"-reset", "help"},
         "vendrel: passed over \"help\", which is no option word (did you mean --help?); this "
         "run resets every gateway that answers to its default settings, as -reset does\n",
         ""},
        {{"-v", "-reset"},
         "vendrel: passed over \"-v\", which is no option word; this run resets every gateway "
         "that answers to its default settings, as -reset does\n",
         ""},
        {{"resets", "192.168.2.25", "-reset"}, "", ""},
        // A real option word after the one that ended the scan: no hint, and said why.
        {{"-reset", "-setip", "1.2.3.4"},
         "vendrel: passed over \"-setip\", an option word after -reset, which ends the option "
         "words; this run resets every gateway that answers to its default settings, as -reset "
         "does\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::Show(c.words));
        const auto r = harness::RunVendrel(c.words);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kBanner + kDiscovery + c.out);
        EXPECT_EQ(r.err, c.warned);
    }
    sim.Stop();
}

// A misspelt long option, a look-alike of one, a word of this program's own inside a motor list,
// and a value option without its value: each ends the run with its line before anything is sent.
TEST_F(VendrelWords, RefusedWordsSendNothing) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"}, {kSimValueEnv});
    struct Case {
        std::vector<std::string> words;
        std::string line;  // the start of the line after the banner
    };
    const Case cases[] = {
        {{"--dry-rn", "-reset"}, "ERROR! --dry-rn: no such option (did you mean --dry-run?)\n"},
        {{"--interfce", "lo", "-reset"}, "ERROR! --interfce: no such option"},
        {{"--Target", "127.0.0.2", "-setmot", "0x0001", "0x0002", "VEL", "0x0010", ","},
         "ERROR! --Target: no such option (did you mean --target?)\n"},
        {{"---json", "-reload"}, "ERROR! ---json: no such option"},
        {{"-dry-run", "-reset"}, "ERROR! -dry-run: no such option"},
        {{"/target", "127.0.0.2", "-setcan", "500"}, "ERROR! /target: no such option"},
        {{"--JSON", "-reset"}, "ERROR! --JSON: no such option"},
        {{"-reset", "--dry-rn"}, "ERROR! --dry-rn: no such option"},
        {{"-sendpswd", "127.0.0.2", "--dry-rn"}, "ERROR! --dry-rn: no such option"},
        {{"-setmot", "0x0001", "0x0002", "VEL", "0x0010", "--dry-run"},
         "ERROR! --dry-run stands as the closing word of -setmot entry 1"},
        {{"-setmot", "0x0001", "0x0002", "/?", "0x0010", ","},
         "ERROR! /? stands as the setting name of -setmot entry 1"},
        {{"-setmot", "0x0001", "0x0002", "A", "0x0010", "--version"},
         "ERROR! --version stands as the closing word of -setmot entry 1"},
        {{"--timeout", "--dry-run", "-reset"}, "ERROR! --timeout needs a value"},
        {{"--timeout", "5", "--timeout", "1", "-reset"},
         "ERROR! --timeout is given twice: give it once\n"},
        {{"--target", "127.0.0.2", "-setcan", "500", "--target", "127.0.0.3"},
         "ERROR! --target is given twice: give it once\n"},
    };
    harness::RunOptions opts;
    opts.env = {kValueEnv};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const auto r = harness::RunVendrel(c.words, opts);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out.rfind(kBanner + c.line, 0), 0u) << r.out;
        EXPECT_EQ(Count(r.out, "\n"), 2u) << "the banner and the one line: " << r.out;
    }
    ExpectNothingSent(sim);
}

// --target with --json as its value: the value is missing, and --json still writes its object.
TEST_F(VendrelWords, AValueOptionNeverTakesTheNextOption) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"});
    const auto r = harness::RunVendrel({"--target", "--json", "-setcan", "500"});
    EXPECT_EQ(r.exitCode, 255);
    ASSERT_TRUE(json::accept(r.out)) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["error"], "ERROR! --target needs a value: --target A.B.C.D");
    EXPECT_EQ(j["exit"], -1);
    ExpectNothingSent(sim);
}

// A help word in any spelling, anywhere outside a motor list: the usage (or the version line)
// and exit 0, nothing sent. "help" and "version" without dashes ask for the same where the scan
// would pass them over (they switched a gateway to boot-load mode).
TEST_F(VendrelWords, HelpWordsPrintTheUsageAndSendNothing) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"});
    harness::FakeOpener opener;
    struct Case {
        std::vector<std::string> words;
        bool version;
    };
    const Case cases[] = {
        {{"-help"}, false},
        {{"--HELP"}, false},
        {{"/help"}, false},
        {{"-H"}, false},
        {{"--help=x"}, false},
        {{"-reset", "-h"}, false},
        {{"-reload", "--help"}, false},
        {{"-setcan", "/?"}, false},
        {{"-version"}, true},
        {{"--version="}, true},
        {{"-reset", "--version"}, true},
        {{"help"}, false},
        {{"HELP", "-setcan", "500"}, false},
        {{"version"}, true},
        {{"Version", "-reset"}, true},
    };
    harness::RunOptions opts;
    opts.env = {opener.PathEnv()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const auto r = harness::RunVendrel(c.words, opts);
        EXPECT_EQ(r.exitCode, 0);
        if (c.version) {
            EXPECT_EQ(r.out, kBanner);
        } else {
            EXPECT_EQ(r.out.rfind(kBanner + "use -reload -- ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("Exit codes"), std::string::npos) << "the whole usage";
        }
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(opener.Urls().empty());
    ExpectNothingSent(sim);
}

}  // namespace

// The hints at a word users often get wrong go to standard error alone: standard output, the
// exit code and what is sent stay the run's own.
TEST_F(VendrelWords, InputHintsGoToStandardErrorOnly) {
    harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"});
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string after;  // standard output after the banner
        std::string err;
    };
    const std::string connect =
        kDiscovery + "        Connect to 127.0.0.2\n        and update its ";
    const Case cases[] = {
        {{"-setmac", "00:1A:22:33:44:55"},
         255,
         "ERROR! Wrong parameter format\n",
         "vendrel: -setmac takes six decimal numbers between dots: 00:1A:22:33:44:55 is written "
         "0.26.34.51.68.85\n"},
        {{"-setcan", "250"},
         255,
         "ERROR! Unsupported CAN baud rate\n",
         "vendrel: -setcan takes 1000 or 500 (kbit/s), not \"250\"\n"},
        {{"-setmac", "1.2.3.4.5.6"},
         0,
         connect + "MAC",
         "vendrel: warning: 1.2.3.4.5.6 is a multicast MAC address (its first number is odd), "
         "which a device should not take as its own; a locally administered unicast address "
         "begins with 2, 6, 10, 14, ... (such as 2.0.0.0.0.25)\n"},
        {{"-setmac", "2.0.0.0.0.25"}, 0, connect + "MAC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::Show(c.words));
        const auto r = harness::RunVendrel(c.words);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.words[1];
        EXPECT_EQ(r.out, kBanner + c.after);
        EXPECT_EQ(r.err, c.err);
    }
    sim.Stop();
    // The multicast address is still sent as typed: the warning changes nothing on the wire.
    std::vector<std::string> macs;
    for (auto& q : sim.Log("request")) {
        if (q.bytes[0] == 0xA1) macs.push_back(std::to_string(q.bytes[1]));
    }
    EXPECT_EQ(macs, (std::vector<std::string>{"6", "25"}));
}
