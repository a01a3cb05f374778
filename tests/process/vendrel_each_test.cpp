// --each against a fleet of simulated gateways: each gateway is done once, in turn, with the
// next address of a step or the next row of a plan; a command line or plan that does not hold
// is refused with nothing sent; a shared factory address is the next device once it was silent.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;
using harness::RunVendrel;
using nlohmann::json;

class VendrelEach : public harness::NamespaceTest {};

const std::vector<std::string> kFleet = {"127.0.1.1", "127.0.1.2", "127.0.1.3"};

std::vector<std::string> FleetArgs() {
    std::vector<std::string> args = {"--delay-ms", "100", "--http-port", "0", "--tcp-port", "0"};
    for (const std::string& a : kFleet) args.insert(args.end(), {"--address", a});
    return args;
}

// The unicast commands the sim received (command byte not 0xAA).
std::vector<harness::LogEntry> Commands(const harness::Sim& sim) {
    std::vector<harness::LogEntry> commands;
    for (const auto& r : sim.Log("request")) {
        if (r.to != "255.255.255.255" && !r.bytes.empty() && r.bytes[0] != 0xAA) {
            commands.push_back(r);
        }
    }
    return commands;
}

std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        EXPECT_TRUE(json::accept(line)) << line;
        if (json::accept(line)) lines.push_back(json::parse(line));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Three gateways, a step of 2 and --json: one line a device, each its own gateway and the next
// address, each command at that gateway alone, then the summary.
TEST_F(VendrelEach, AFleetTakesTheStepsOfItsRange) {
    harness::Sim sim(FleetArgs());
    ASSERT_TRUE(sim.Ready());
    const auto r = RunVendrel({"--each", "-setip", "192.168.2.25+2", "255.255.255.0", "192.168.2.1",
                               "--count", "3", "--json", "--timeout", "5"});
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    std::set<std::string> gateways;
    const std::vector<harness::LogEntry> commands = Commands(sim);
    ASSERT_EQ(commands.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const json& d = lines[static_cast<std::size_t>(k)];
        SCOPED_TRACE(d.dump());
        EXPECT_EQ(d["device"], k + 1);
        EXPECT_EQ(d["words"],
                  "-setip 192.168.2." + std::to_string(25 + 2 * k) + " 255.255.255.0 192.168.2.1");
        EXPECT_EQ(d["sent"], true);
        EXPECT_EQ(d["interface"], "lo");
        EXPECT_TRUE(d["error_code"].is_null());
        gateways.insert(d["gateway"].get<std::string>());
        // The command of device k went to its gateway: 0xA2, the address last number first.
        const harness::LogEntry& c = commands[static_cast<std::size_t>(k)];
        EXPECT_EQ(c.to, d["gateway"]);
        ASSERT_EQ(c.bytes.size(), 104u);
        EXPECT_EQ(c.bytes[0], 0xA2);
        EXPECT_EQ(c.bytes[1], 25 + 2 * k);
        EXPECT_EQ(c.bytes[4], 192);
    }
    EXPECT_EQ(gateways, std::set<std::string>(kFleet.begin(), kFleet.end()));
    const json& summary = lines.back();
    EXPECT_EQ(summary["done"], 3);
    EXPECT_EQ(summary["ended"], "count");
    EXPECT_EQ(summary["exit"], 0);
    EXPECT_NE(r.err.find("Please reboot the next device (2 done)\n"), std::string::npos) << r.err;
}

// A plan of three rows, words and comma-separated values mixed: each gateway gets the next row,
// and the session ends with the plan.
TEST_F(VendrelEach, APlanGivesEachDeviceItsRow) {
    harness::TempDir dir;
    const std::string plan = dir.File("bench.csv");
    // Saved as a spreadsheet's "CSV UTF-8": a byte order mark first.
    std::ofstream(plan) << "\xEF\xBB\xBF# bench of the day\n"
                           "-setcan 500\n"
                           "\n"
                           "-setmac,2.0.0.0.0.16\r\n"
                           "-setip 10.0.0.5 255.0.0.0 10.0.0.1\n";
    harness::Sim sim(FleetArgs());
    ASSERT_TRUE(sim.Ready());
    const auto r = RunVendrel({"--each", "--plan", plan, "--timeout", "5"});
    sim.Stop();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.rfind(kBanner + kDiscovery, 0), 0u) << r.out;
    const std::vector<harness::LogEntry> commands = Commands(sim);
    ASSERT_EQ(commands.size(), 3u);
    const std::string rows[] = {"-setcan 500", "-setmac 2.0.0.0.0.16",
                                "-setip 10.0.0.5 255.0.0.0 10.0.0.1"};
    const int bytes[] = {0xA4, 0xA1, 0xA2};
    std::string expected = kBanner + kDiscovery;
    for (int k = 0; k < 3; ++k) {
        const auto& c = commands[static_cast<std::size_t>(k)];
        EXPECT_EQ(c.bytes[0], bytes[k]);
        expected += "device " + std::to_string(k + 1) + ": " + c.to +
                    " from 127.0.0.1 on lo: " + rows[k] + ": sent\n";
        if (k < 2)
            expected += "Please reboot the next device (" + std::to_string(k + 1) + " done)\n";
    }
    EXPECT_EQ(r.out, expected + "3 devices done\n");
}

// Refused before anything is sent: a plan with a row that does not parse, a range that leaves
// its bounds, and the words that --each does not take. A dry run sends nothing either.
TEST_F(VendrelEach, RefusedAndDrySessionsSendNothing) {
    harness::TempDir dir;
    const std::string plan = dir.File("plan.txt");
    std::ofstream(plan) << "-setcan 500\n-setip 1.2.3 255.0.0.0 1.0.0.1\n-setcan 1000\n";
    const std::string sneaky = dir.File("sneaky.txt");
    std::ofstream(sneaky) << "-setmot 0x0001 0x0002 VEL 0x03E8 . -sendpswd 127.0.1.1\n";
    const std::string missing = dir.File("missing.txt");
    const std::string large = dir.File("large.txt");
    std::ofstream(large) << std::string(1024 * 1024 + 1, '\n');
    // Plans that parse row by row but cannot hold as a whole, or whose text is not what it
    // seems: each refused with the line at fault.
    const std::string router = dir.File("router.txt");
    std::ofstream(router) << "-setip 192.168.2.25 255.255.255.0 192.168.2.1\n"
                             "-setip,192.168.2.1,255.255.255.0,192.168.2.1\n";
    const std::string twice = dir.File("twice.csv");
    std::ofstream(twice) << "-setip,192.168.2.25,255.255.255.0,192.168.2.1\n-setcan 500\n"
                            "-setip 192.168.2.25 255.255.255.0 192.168.2.1\n";
    const std::string nul = dir.File("nul.txt");
    std::ofstream(nul) << std::string("-setcan 500\n-setcan 1000\0 -setcan 500\n", 38);
    const std::string quote = dir.File("quote.csv");
    std::ofstream(quote) << "-setmot,0x0001,0x0002,VEL,0x03E8,\",\n-setcan,500\n";
    const std::string wide = dir.File("wide.txt");
    std::ofstream(wide) << std::string(
        "\xFF\xFE-\0s\0e\0t\0c\0a\0n\0 \0"
        "5\0"
        "0\0"
        "0\0\n\0",
        26);
    harness::Sim sim(FleetArgs());
    ASSERT_TRUE(sim.Ready());
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--each", "--plan", plan},
         "ERROR! Wrong parameter format\nERROR! --plan " + plan +
             " line 2 does not parse: nothing is sent\n"},
        {{"--each", "--plan", sneaky},
         "ERROR! --each takes -setip, -setmac, -setcan or -setmot, not -sendpswd\nERROR! --plan " +
             sneaky + " line 1 does not parse: nothing is sent\n"},
        {{"--each", "--plan", missing}, "ERROR! --plan " + missing + ": the file cannot be read\n"},
        {{"--each", "--plan", dir.Path()},
         "ERROR! --plan " + dir.Path() + ": the file cannot be read\n"},
        {{"--each", "--plan", large},
         "ERROR! --plan " + large + ": the file is larger than 1 MiB\n"},
        {{"--each", "--plan", router},
         "ERROR! --plan " + router +
             " line 2 gives 192.168.2.1, the router's address: nothing is sent\n"},
        {{"--each", "--plan", twice},
         "ERROR! --plan " + twice +
             " line 3 gives 192.168.2.25, as line 1 does: nothing is sent\n"},
        {{"--each", "--plan", nul},
         "ERROR! --plan " + nul + " line 2 holds the control byte 0x00: nothing is sent\n"},
        {{"--each", "--plan", quote},
         "ERROR! --plan " + quote + " line 1 has an unbalanced double quote: nothing is sent\n"},
        {{"--each", "--plan", wide},
         "ERROR! --plan " + wide +
             " is in UTF-16 (save it as UTF-8 or plain text): nothing is sent\n"},
        {{"--each", "-setip", "192.168.2.0+1", "255.255.255.0", "192.168.2.1", "--count", "3"},
         "ERROR! -setip 192.168.2.0+1 with --count 3: device 1 would get 192.168.2.0, the "
         "network's address of 192.168.2.0/255.255.255.0\n"},
        {{"--each", "-setip", "192.168.2.250+1", "255.255.255.0", "192.168.2.254", "--count", "5"},
         "ERROR! -setip 192.168.2.250+1 with --count 5: device 5 would get 192.168.2.254, the "
         "router's address\n"},
        {{"--each", "-setip", "10.0.255.255", "255.255.0.0", "10.0.0.1"},
         "ERROR! --each -setip would give each device 10.0.255.255, the broadcast address of "
         "10.0.0.0/255.255.0.0\n"},
        {{"--each", "--plan", plan, "-setcan", "500"},
         "ERROR! --plan gives each device its words: give no option word beside it\n"},
        {{"--each", "-setip", "192.168.2.250+1", "255.255.255.0", "192.168.2.1", "--count", "10"},
         "ERROR! -setip 192.168.2.250+1 with --count 10: the last number would reach 259, past "
         "255\n"},
        {{"--each", "-setip", "192.168.2.25+1", "255.255.255.0", "192.168.2.1"},
         "ERROR! -setip 192.168.2.25+1: a step needs --count N, so that the whole range is "
         "checked before anything is sent\n"},
        {{"--each", "-setmac", "2.0.0.0.0.16+x"},
         "ERROR! -setmac 2.0.0.0.0.16+x: the step after + is a whole number from 1 to 255\n"},
        {{"--each", "-reset"},
         "ERROR! --each takes -setip, -setmac, -setcan or -setmot, not -reset\n"},
        {{"--each", "-sendpswd", "127.0.1.1"},
         "ERROR! --each takes -setip, -setmac, -setcan or -setmot, not -sendpswd\n"},
        {{"--each"}, "ERROR! --each needs -setip, -setmac, -setcan or -setmot, or --plan FILE\n"},
        {{"--each", "-setcan", "500", "--target", "127.0.1.1"},
         "ERROR! --each acts on each next gateway that answers: not with --target\n"},
        {{"--each", "--list"}, "ERROR! --each and --list are sessions of their own: give one\n"},
        {{"-setcan", "500", "--count", "2"},
         "ERROR! --count and --plan belong to --each: give --each too\n"},
    };
    for (const auto& [words, line] : cases) {
        SCOPED_TRACE(words.back());
        const auto r = RunVendrel(words);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, kBanner + line);
    }
    const auto refused = RunVendrel({"--each", "--plan", twice, "--json"});
    EXPECT_EQ(refused.exitCode, 255);
    const json report = json::parse(refused.out);
    EXPECT_EQ(report["error_code"], "usage");
    EXPECT_EQ(report["sent"], false);
    const auto dry =
        RunVendrel({"--each", "-setmac", "2.0.0.0.0.16+1", "--count", "2", "--dry-run", "--json"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    const std::vector<json> lines = JsonLines(dry.out);
    ASSERT_EQ(lines.size(), 3u) << dry.out;
    EXPECT_EQ(lines[1]["words"], "-setmac 2.0.0.0.0.17");
    EXPECT_EQ(lines[1]["dry_run"], true);
    EXPECT_EQ(lines[1]["sent"], false);
    EXPECT_EQ(lines[1]["request"].get<std::string>().substr(0, 14), "a1110000000002");
    EXPECT_EQ(lines[2]["ended"], "dry-run");
    sim.Stop();
    EXPECT_TRUE(sim.Log("request").empty()) << "nothing was sent";
}

// New gateways share one factory address: while it keeps answering it is passed over; once it
// has been silent for a second, the next gateway that answers with it is the next device.
TEST_F(VendrelEach, ASharedFactoryAddressIsTheNextDeviceAfterASilence) {
    const std::vector<std::string> args = {"--address",   "127.0.0.2", "--delay-ms", "0",
                                           "--http-port", "0",         "--tcp-port", "0"};
    harness::Result r;
    auto first = std::make_unique<harness::Sim>(args);
    ASSERT_TRUE(first->Ready());
    std::thread session([&r] {
        r = RunVendrel({"--each", "-setcan", "1000", "--count", "2", "--timeout", "8", "--json"});
    });
    // The first device keeps answering well past its command: it is done once.
    EXPECT_TRUE(harness::WaitFor([&] { return !Commands(*first).empty(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    first->Stop();
    EXPECT_EQ(Commands(*first).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    harness::Sim second(args);
    session.join();
    second.Stop();
    EXPECT_EQ(Commands(second).size(), 1u);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0]["gateway"], "127.0.0.2");
    EXPECT_EQ(lines[1]["gateway"], "127.0.0.2");
    EXPECT_EQ(lines[1]["device"], 2);
    EXPECT_EQ(lines[2]["done"], 2);
}

}  // namespace
