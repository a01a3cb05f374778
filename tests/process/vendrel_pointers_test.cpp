// Thirty mistakes a new user makes on the command line, each run against the simulated gateway
// in a private network namespace: the run's own lines stay as they are, and beside them a
// pointer names the word that was wrong and how it is written. A doubtful value that is taken
// is warned and still sent as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gateway/request.h"
#include "platform/platform.h"
#include "tests/process/harness.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;

const std::string kFormat = "ERROR! Wrong parameter format\n";
const std::string kConnect = kDiscovery + "        Connect to 127.0.0.2\n        and update its ";

enum class Stream { Out, Err };

struct Mistake {
    std::vector<std::string> words;
    std::string out;                      // standard output after the banner, whole
    Stream where;                         // the stream the pointer stands on
    std::vector<std::string> names;       // what it names: the word, and how it is written
    std::uint8_t sent = 0;                // the command that goes out; 0: nothing is sent
    std::vector<std::uint8_t> mask = {};  // a -setip mask as it goes out, last number first
    std::string value = "0x1A010203";     // VENDREL_ACCESS_VALUE
};

std::size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

class VendrelPointers : public harness::NamespaceTest {};

TEST_F(VendrelPointers, EveryMistakeNamesTheWordAndItsForm) {
    const Mistake mistakes[] = {
        // Pointed to before.
        {{"-setmac", "00:1A:2B:3C:4D:5E"},
         kFormat,
         Stream::Err,
         {"00:1A:2B:3C:4D:5E", "0.26.43.60.77.94"}},
        {{"-setmac", "1.2.3.4.5.6"},
         kConnect + "MAC",
         Stream::Err,
         {"1.2.3.4.5.6 is a multicast MAC address", "2.0.0.0.0.25"},
         gateway::CmdSetMac},
        {{"-setcan", "250"},
         "ERROR! Unsupported CAN baud rate\n",
         Stream::Err,
         {"\"250\"", "1000 or 500"}},
        {{"-relaod", "-reset"},
         kDiscovery,
         Stream::Err,
         {"\"-relaod\"", "did you mean -reload?"},
         gateway::CmdReset},
        {{"-reset", "-setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"},
         kDiscovery,
         Stream::Err,
         {"\"-setip\"", "an option word after -reset"},
         gateway::CmdReset},
        {{"--dry-rn", "-reset"},
         "ERROR! --dry-rn: no such option (did you mean --dry-run?)\n",
         Stream::Out,
         {"--dry-rn", "--dry-run"}},
        {{"-json", "-reset"},
         "ERROR! -json: no such option (did you mean --json?)\n",
         Stream::Out,
         {"-json", "--json"}},
        {{"-reset", "--timeout"},
         "ERROR! --timeout needs a value: --timeout SECONDS\n",
         Stream::Out,
         {"--timeout", "--timeout SECONDS"}},
        {{"--timeout", "5s", "-reset"},
         "ERROR! --timeout 5s: give the seconds to wait as a decimal number above 0 and at most "
         "86400\n",
         Stream::Out,
         {"5s", "decimal number"}},
        {{"--target", "192.168.2", "-setcan", "500"},
         "ERROR! --target 192.168.2: give the address of one gateway as A.B.C.D\n",
         Stream::Out,
         {"192.168.2", "A.B.C.D"}},
        {{"-reset", "--target", "127.0.0.2"},
         "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
         "that every gateway in reach takes. Use --interface to keep it to one network\n",
         Stream::Out,
         {"--target", "--interface"}},
        {{"-setmot", "0x0001", "0x0002", "VEL", "0x03E8", "--dry-run"},
         "ERROR! --dry-run stands as the closing word of -setmot entry 1, where it would be sent "
         "to the device: close the entry with \",\" and put the option before -setmot\n",
         Stream::Out,
         {"--dry-run", "close the entry with \",\""}},
        {{"--count", "5", "-setcan", "500"},
         "ERROR! --count and --plan belong to --each: give --each too\n",
         Stream::Out,
         {"--count", "--each"}},
        {{"--list", "-reset"},
         "ERROR! --list is a run of its own: give it without option words\n",
         Stream::Out,
         {"--list", "without option words"}},
        {{"-sendpswd", "127.0.0.2"},
         "ERROR! VENDREL_ACCESS_VALUE is malformed: give the access value as 0x and 1 to 8 hex "
         "digits, or a decimal number up to 4294967295\n",
         Stream::Out,
         {"VENDREL_ACCESS_VALUE", "0x and 1 to 8 hex digits"},
         0,
         {},
         "1A030201"},
        // Pointed to now.
        {{"-setip", "192.168.2.25"},
         kFormat,
         Stream::Err,
         {"-setip takes three words", "-setip 192.168.2.25 255.255.255.0 192.168.2.1",
          "gives it one"}},
        {{"-setip", "192.168.2.25/24", "192.168.2.1"},
         kFormat,
         Stream::Err,
         {"-setip 192.168.2.25/24 192.168.2.1",
          "written -setip 192.168.2.25 255.255.255.0 192.168.2.1"}},
        {{"-setip", "192.168.2.256", "255.255.255.0", "192.168.2.1"},
         kFormat,
         Stream::Err,
         {"192.168.2.256 has 256", "four numbers of 0 to 255"}},
        {{"-setip", "192.168.2.25", "24", "192.168.2.1"},
         kFormat,
         Stream::Err,
         {"24 is written 255.255.255.0"}},
        {{"-setcan"}, kFormat, Stream::Err, {"-setcan takes one word", "1000 or 500", "none"}},
        {{"-setmac", "001A.2B3C.4D5E"},
         kFormat,
         Stream::Err,
         {"001A.2B3C.4D5E is written 0.26.43.60.77.94"}},
        {{"-setmac", "2.0.0.0.25"},
         kFormat,
         Stream::Err,
         {"2.0.0.0.25 has five", "six numbers", "2.0.0.0.0.25"}},
        {{"-setmot", "0x0001", "0x0002", "VEL", "1000", ","},
         "ERROR! Wrong parameter format. ErrCode=4\n",
         Stream::Err,
         {"entry 1", "VALUE", "1000 is written 0x03E8", "(0x1000 is 4096)"}},
        {{"-setmot", "1", "2", "VEL", "0x03E8", ","},
         "ERROR! Wrong parameter format. ErrCode=1\n",
         Stream::Err,
         {"FIRST", "1 is written 0x0001", "0x0001 0x0002 VEL 0x03E8"}},
        {{"-setcan", "500", "-reset"},
         kFormat,
         Stream::Err,
         {"-setcan and -reset are two runs", "vendrel -setcan 500, then vendrel -reset"}},
        {{"-sendpswd", "127.0.0.2", "0x1A030201"},
         kFormat,
         Stream::Err,
         {"-sendpswd takes one word", "VENDREL_ACCESS_VALUE", "--access-value-stdin"}},
        {{"-sendpswd", "127.0.0.2:50023"},
         kFormat,
         Stream::Err,
         {"127.0.0.2:50023 is written 127.0.0.2", "without a port"}},
        {{"--setip", "192.168.2.25", "255.255.255.0", "192.168.2.1"},
         "ERROR! --setip: no such option (did you mean -setip?)\n",
         Stream::Out,
         {"--setip", "-setip?"}},
        // Taken, warned, and sent as typed.
        {{"-setip", "192.168.2.25", "255.255.0.255", "192.168.2.1"},
         kConnect + "IP",
         Stream::Err,
         {"warning: the mask 255.255.0.255 is not contiguous", "255.255.255.0", "sent as typed"},
         gateway::CmdSetIp,
         {0xFF, 0x00, 0xFF, 0xFF}},
        {{"-setip", "192.168.2.25", "255.255.255.0", "192.168.3.1"},
         kConnect + "IP",
         Stream::Err,
         {"warning: the router 192.168.3.1 is outside the network of 192.168.2.25",
          "192.168.2.0 to 192.168.2.255", "sent as typed"},
         gateway::CmdSetIp,
         {0x00, 0xFF, 0xFF, 0xFF}},
    };
    ASSERT_EQ(std::size(mistakes), 30u);
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(harness::Show(m.words));
        harness::Sim sim({"--address", "127.0.0.2", "--delay-ms", "0"},
                         {"VENDREL_SIM_ACCESS_VALUE=0x1A010203"});
        harness::RunOptions opts;
        opts.env = {"VENDREL_ACCESS_VALUE=" + m.value};
        const auto r = harness::RunVendrel(m.words, opts);
        EXPECT_EQ(r.exitCode, m.sent != 0 ? 0 : 255);
        EXPECT_EQ(r.out, kBanner + m.out);
        const std::string& pointer = m.where == Stream::Err ? r.err : r.out;
        for (const std::string& name : m.names)
            EXPECT_NE(pointer.find(name), std::string::npos) << name << " in " << pointer;
        // One pointer beside the refusal; the warnings of a run that is taken, one a doubt.
        if (m.sent == 0) {
            EXPECT_LE(Lines(r.err), 1u) << r.err;
        }
        // The access value is shown in no form, wherever it was given.
        EXPECT_EQ(r.err.find("1A030201"), std::string::npos) << r.err;
        if (m.sent == 0) platform::SleepMs(50);
        sim.Stop();
        std::vector<std::vector<std::uint8_t>> sent;
        for (auto& q : sim.Log("request")) {
            if (q.bytes.empty() || q.bytes[0] == gateway::CmdBootload) continue;
            sent.push_back(q.bytes);
        }
        EXPECT_TRUE(sim.Log("password").empty());
        if (m.sent == 0) {
            EXPECT_TRUE(sent.empty()) << "a refused line sends nothing";
            continue;
        }
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back()[0], m.sent);
        if (m.mask.empty()) continue;
        const auto at = sent.back().begin() + gateway::GatewayRequest::kMask;
        EXPECT_EQ(std::vector<std::uint8_t>(at, at + 4), m.mask) << "the mask as typed";
    }
}

}  // namespace
