#include "app/input_hints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/motor_list.h"

namespace {

using app::AddressWord;

TEST(InputHints, MacNotation) {
    const std::string prefix = "vendrel: -setmac takes six decimal numbers between dots: ";
    struct Case {
        const char* word;
        const char* decimal;  // nullptr: no hint
    };
    const Case cases[] = {
        {"00:11:22:33:44:55", "0.17.34.51.68.85"},
        {"00-1a-2B-ff-4:5", nullptr},  // the separators differ
        {"00-1a-2B-ff-4-5", "0.26.43.255.4.5"},
        {"aa.bb.cc.dd.ee.ff", "170.187.204.221.238.255"},
        {"00:11:22:33:44", nullptr},  // five numbers
        {"00:11:22:33:44:55:66", nullptr},
        {"00:11:22:33:44:555", nullptr},  // three digits
        {"00::22:33:44:55", nullptr},
        // Three groups of four hex digits.
        {"0011.2233.4455", "0.17.34.51.68.85"},
        {"001A.2B3C.4D5E", "0.26.43.60.77.94"},
        {"001a-2b3c-4d5e", "0.26.43.60.77.94"},
        {"001A.2B3C.4D5", nullptr},
        {"001A.2B3C", nullptr},
        {"001A.2B3C:4D5E", nullptr},
        {"00/11/22/33/44/55", nullptr},
        {"001122334455", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::string want =
            c.decimal ? prefix + c.word + " is written " + c.decimal + "\n" : std::string();
        EXPECT_EQ(app::MacNotationHint(c.word), want) << c.word;
    }
}

TEST(InputHints, MulticastMacIsTheOneWithAnOddFirstNumber) {
    const std::uint8_t multicast[] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t broadcast[] = {255, 255, 255, 255, 255, 255};
    // 2 is binary 10: the lowest bit, which marks multicast, is clear, so a locally administered
    // address draws no warning.
    const std::uint8_t local[] = {2, 0, 0, 0, 0, 25};
    const std::uint8_t global[] = {0, 17, 34, 51, 68, 85};
    // Searching back from position 0 can match only at the start, so the rest of the wording stays
    // free to change.
    EXPECT_EQ(app::MulticastMacWarning(multicast).rfind("vendrel: warning: 1.2.3.4.5.6 is a "
                                                        "multicast MAC address",
                                                        0),
              0u);
    EXPECT_NE(app::MulticastMacWarning(broadcast).find("255.255.255.255.255.255"),
              std::string::npos);
    EXPECT_EQ(app::MulticastMacWarning(local), "");
    EXPECT_EQ(app::MulticastMacWarning(global), "");
}

TEST(InputHints, CanRateNamesTheRatesTaken) {
    EXPECT_EQ(app::CanRateHint("250"),
              "vendrel: -setcan takes 1000 or 500 (kbit/s), not \"250\"\n");
    // A long word is not echoed back in full.
    EXPECT_EQ(app::CanRateHint(std::string(200, '9').c_str()),
              "vendrel: -setcan takes 1000 or 500 (kbit/s)\n");
}

// Each refused address word: what is wrong with it and how it is written.
TEST(InputHints, AddressWordsSayWhatIsWrongAndHowItIsWritten) {
    struct Case {
        AddressWord which;
        const char* word;
        const char* line;  // after "vendrel: "
    };
    const Case cases[] = {
        {AddressWord::SetIpAddress, "192.168.2.256",
         "-setip takes the address as four numbers of 0 to 255: 192.168.2.256 has 256"},
        {AddressWord::SetIpRouter, "192.168.2.1000",
         "-setip takes the router's address as four numbers of 0 to 255: 192.168.2.1000 has "
         "1000"},
        {AddressWord::SetMac, "2.0.0.0.0.300",
         "-setmac takes the MAC address as six numbers of 0 to 255: 2.0.0.0.0.300 has 300"},
        {AddressWord::SetIpMask, "24",
         "-setip takes the mask as four numbers between dots: 24 is written 255.255.255.0"},
        {AddressWord::SetIpMask, "/20",
         "-setip takes the mask as four numbers between dots: /20 is written 255.255.240.0"},
        {AddressWord::SetIpMask, "0",
         "-setip takes the mask as four numbers between dots: 0 is written 0.0.0.0"},
        {AddressWord::SetIpMask, "33",
         "-setip takes the mask as four numbers between dots, such as 255.255.255.0: 33 has one"},
        {AddressWord::SetIpAddress, "192.168.2.25/24",
         "-setip takes the mask as a word of its own: 192.168.2.25/24 is written 192.168.2.25 "
         "255.255.255.0"},
        {AddressWord::SetIpRouter, "192.168.2.1/24",
         "-setip takes the router's address without a prefix length: 192.168.2.1/24 is written "
         "192.168.2.1"},
        {AddressWord::SetIpRouter, "192.168.2.1:80",
         "-setip takes the router's address without a port: 192.168.2.1:80 is written "
         "192.168.2.1"},
        {AddressWord::Gateway, "127.0.0.1:50023",
         "-sendpswd takes the gateway's address without a port (the password goes to port "
         "50023): 127.0.0.1:50023 is written 127.0.0.1"},
        {AddressWord::SetMac, "2.0.0.0.25",
         "-setmac takes the MAC address as six numbers between dots, such as 2.0.0.0.0.25: "
         "2.0.0.0.25 has five"},
        {AddressWord::SetMac, "192.168.2.25",
         "-setmac takes the MAC address as six numbers between dots, such as 2.0.0.0.0.25: "
         "192.168.2.25 has four"},
        {AddressWord::SetIpAddress, "192.168.2",
         "-setip takes the address as four numbers between dots, such as 192.168.2.25: "
         "192.168.2 has three"},
        {AddressWord::SetMac, "00:1A:2B:3C:4D:5E",
         "-setmac takes six decimal numbers between dots: 00:1A:2B:3C:4D:5E is written "
         "0.26.43.60.77.94"},
        {AddressWord::SetIpAddress, "localhost",
         "-setip takes the address as four decimal numbers between dots, such as 192.168.2.25, "
         "not localhost"},
        {AddressWord::SetIpMask, "1..2.3.4",
         "-setip takes the mask as four decimal numbers between dots, such as 255.255.255.0, "
         "not 1..2.3.4"},
        {AddressWord::SetIpAddress, "",
         "-setip takes the address as four decimal numbers between dots, such as 192.168.2.25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::AddressWordHint(c.which, c.word), std::string("vendrel: ") + c.line + "\n")
            << c.word;
    }
    // A word of the right form has nothing wrong with its form: a -sendpswd address that names
    // no one host is told apart elsewhere.
    EXPECT_EQ(app::AddressWordHint(AddressWord::Gateway, "224.0.0.1"), "");
    // A long word is not shown back.
    const std::string pasted(300, '7');
    EXPECT_EQ(app::AddressWordHint(AddressWord::SetIpRouter, pasted.c_str()),
              "vendrel: -setip takes the router's address as four decimal numbers between dots, "
              "such as 192.168.2.1\n");
}

// An access value where the gateway's address goes is pointed to its own ways, and never shown.
TEST(InputHints, TheAccessValueIsNeverShownBack) {
    const std::string tail =
        "the access value never stands on the command line, where other users and the shell's "
        "history can read it: set VENDREL_ACCESS_VALUE, or give it on standard input with "
        "--access-value-stdin\n";
    for (const char* value : {"0x1A030201", "436273667", "0X1a030201"}) {
        const std::string line = app::AddressWordHint(AddressWord::Gateway, value);
        EXPECT_EQ(line,
                  "vendrel: -sendpswd takes the gateway's address as four decimal numbers "
                  "between dots, such as 192.168.2.25; " +
                      tail)
            << value;
        const char* argv[] = {"vendrel", "-sendpswd", "192.168.2.25", value, nullptr};
        const std::string count = app::WordCountHint(4, argv, 1);
        EXPECT_NE(count.find("VENDREL_ACCESS_VALUE"), std::string::npos) << count;
        EXPECT_EQ(count.find(value), std::string::npos) << count;
    }
}

// An option word refused because the line does not hold it and exactly its value words.
TEST(InputHints, AWordCountSaysWhatTheOptionTakes) {
    struct Case {
        std::vector<const char*> words;  // after the program
        int at;                          // the option word's index
        const char* line;                // after "vendrel: "
    };
    const Case cases[] = {
        {{"-setip", "192.168.2.25"},
         1,
         "-setip takes three words after it, the address, the mask and the router's address, and "
         "no other word on the line: -setip 192.168.2.25 255.255.255.0 192.168.2.1; this line "
         "gives it one"},
        {{"-setip", "192.168.2.25/24", "192.168.2.1"},
         1,
         "-setip takes the mask as a word of its own: -setip 192.168.2.25/24 192.168.2.1 is "
         "written -setip 192.168.2.25 255.255.255.0 192.168.2.1"},
        {{"-setip", "10.1.2.3/8"},
         1,
         "-setip takes the mask as a word of its own: -setip 10.1.2.3/8 is written -setip "
         "10.1.2.3 255.0.0.0 ROUTER"},
        {{"-setcan"},
         1,
         "-setcan takes one word after it, the CAN bit rate in kbit/s, 1000 or 500, and no other "
         "word on the line: -setcan 1000; this line gives it none"},
        {{"-setmac", "00", "1A", "2B"},
         1,
         "-setmac takes one word after it, the MAC address as six decimal numbers between dots, "
         "and no other word on the line: -setmac 2.0.0.0.0.25; this line gives it three"},
        {{"x", "y", "-sendpswd", "192.168.2.25"},
         3,
         "-sendpswd takes one word after it, the gateway's address, and no other word on the "
         "line: -sendpswd 192.168.2.25; this line has two words before it"},
        // Two option words make two runs, in the order typed, each with the words it takes.
        {{"-setcan", "500", "-reset"},
         1,
         "-setcan and -reset are two runs: give each a line of its own, such as vendrel -setcan "
         "500, then vendrel -reset"},
        {{"-setmot", "0x0001", "0x0002", "A", "0x0010", ",", ".", "-setcan", "500", "x"},
         8,
         "-setmot and -setcan are two runs: give each a line of its own, such as vendrel "
         "-setmot ..., then vendrel -setcan 500"},
        {{"-sendpswd", "192.168.2.25", "0x1A030201", "-reload"},
         1,
         "-sendpswd and -reload are two runs: give each a line of its own, such as vendrel "
         "-sendpswd 192.168.2.25, then vendrel -reload"},
        // A word in the address's place that reads as the access value is not shown.
        {{"-setcan", "500", "-sendpswd", "0x1A030201"},
         1,
         "-setcan and -sendpswd are two runs: give each a line of its own, such as vendrel "
         "-setcan 500, then vendrel -sendpswd"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vendrel"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        argv.push_back(nullptr);
        EXPECT_EQ(app::WordCountHint(static_cast<int>(argv.size()) - 1, argv.data(), c.at),
                  std::string("vendrel: ") + c.line + "\n")
            << c.words[0];
    }
}

// A refused motor list: the entry, the word that failed it and how it is written, as the list
// itself found the fault.
TEST(InputHints, AMotorEntrySaysHowItIsWritten) {
    struct Case {
        std::vector<std::string> words;  // after "-setmot"
        const char* line;                // after "vendrel: -setmot "
    };
    const Case cases[] = {
        {{"0x0001", "0x0002", "VEL", "1000", ","},
         "entry 1: VALUE is 0x and four hex digits: 1000 is written 0x03E8 (0x1000 is 4096)"},
        {{"1", "2", "VEL", "0x03E8", ","},
         "entry 1: FIRST is 0x and four hex digits: 1 is written 0x0001; the entry is written "
         "0x0001 0x0002 VEL 0x03E8"},
        {{"1", "2", "VEL", "1000"},
         "entry 1: FIRST is 0x and four hex digits: 1 is written 0x0001; the entry is written "
         "0x0001 0x0002 VEL 0x03E8"},
        {{"0X0001", "0x0002", "VEL", "0x03E8"},
         "entry 1: FIRST is 0x and four hex digits: 0X0001 is written 0x0001"},
        {{"0x01", "0x0002", "VEL", "0x03E8"},
         "entry 1: FIRST is 0x and four hex digits: 0x01 is written 0x0001"},
        {{"0x0001", "0x0002", "A", "0x0010", ",", "0x0002", "0x12", "B", "0x0020"},
         "entry 2: SECOND is 0x and four hex digits: 0x12 is written 0x0012"},
        {{"0x0001", "0x0002", "VEL", "0xffff"},
         "entry 1: VALUE is 0x and four hex digits up to 0xFFFE: 0xffff cannot be sent"},
        {{"0x0001", "0x0002", "VEL", "0x12G4"},
         "entry 1: VALUE is 0x and four hex digits (0-9, a-f), not 0x12G4"},
        {{"0x0001", "0x0002", "VEL", "70000"},
         "entry 1: VALUE is 0x and four hex digits (0-9, a-f), not 70000"},
        {{"VEL", "0x03E8"}, "entry 1: FIRST is 0x and four hex digits (0-9, a-f), not VEL"},
        {{"0x0001", "0x0002", "A", "0x0010", "0x0003", "0x0004", "B", "0x0020"},
         "entry 2 has 0x0004 B 0x0020, three of its four words FIRST SECOND NAME VALUE, such as "
         "0x0001 0x0002 VEL 0x03E8; each entry ends with a closing word, usually \",\""},
        {{"0x0001", "0x0002", "VEL", "0x03E8", ",", "-reset"},
         "and -reset are two runs: give each a line of its own, such as vendrel -setmot ..., then "
         "vendrel -reset"},
        {{"0x0001", "0x0001", "A", "0x0001", ",", "0x0002", "0x0002", "B", "0x0002", ",", "0x0003",
          "0x0003", "C", "0x0003", ",", "0x0004", "0x0004", "D", "0x0004"},
         "sets three motors at most: give the others in a run of their own"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vendrel", "-setmot"};
        for (const std::string& w : c.words) argv.push_back(w.c_str());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(argv.size()) - 1;
        std::uint8_t msg[gateway::GatewayRequest::kSize] = {};
        app::MotorListFault fault;
        const app::MotorListResult result = app::ParseMotorList(argc, argv.data(), 1, msg, &fault);
        ASSERT_NE(result, app::MotorListOk) << c.words[0];
        EXPECT_EQ(app::MotorListHint(argc, argv.data(), result, fault),
                  std::string("vendrel: -setmot ") + c.line + "\n")
            << c.words[0];
    }
}

// Numbers that -setip takes but a device may not work with: warned, sent as typed.
TEST(InputHints, DoubtfulSetIpNumbersAreWarned) {
    struct Case {
        std::uint8_t ip[4], mask[4], router[4];
        std::vector<std::string> warned;  // the start of each line after "vendrel: warning: "
    };
    const std::string notContiguous = " is not contiguous: a mask is ones and then zeros";
    const Case cases[] = {
        {{192, 168, 2, 25}, {255, 255, 255, 0}, {192, 168, 2, 1}, {}},
        {{192, 168, 2, 25}, {255, 255, 255, 0}, {0, 0, 0, 0}, {}},  // no router
        {{10, 0, 0, 5}, {0, 0, 0, 0}, {192, 168, 2, 1}, {}},
        {{192, 168, 2, 25}, {255, 255, 255, 255}, {192, 168, 2, 25}, {}},
        {{192, 168, 2, 25},
         {255, 255, 0, 255},
         {192, 168, 2, 1},
         {"the mask 255.255.0.255" + notContiguous}},
        {{192, 168, 2, 25},
         {0, 255, 255, 0},
         {192, 168, 2, 1},
         {"the mask 0.255.255.0" + notContiguous}},
        {{192, 168, 2, 25},
         {255, 255, 255, 0},
         {192, 168, 3, 1},
         {"the router 192.168.3.1 is outside the network of 192.168.2.25 with mask "
          "255.255.255.0 (192.168.2.0 to 192.168.2.255), so the device cannot reach it; it is "
          "sent as typed\n"}},
        {{10, 1, 2, 3},
         {255, 255, 240, 0},
         {10, 1, 16, 1},
         {"the router 10.1.16.1 is outside the network of 10.1.2.3 with mask 255.255.240.0 "
          "(10.1.0.0 to 10.1.15.255)"}},
    };
    for (const Case& c : cases) {
        const std::string lines = app::SetIpWarnings(c.ip, c.mask, c.router);
        std::vector<std::string> got;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            got.push_back(lines.substr(at, end + 1 - at));
            at = end + 1;
        }
        ASSERT_EQ(got.size(), c.warned.size()) << lines;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(got[k].rfind("vendrel: warning: " + c.warned[k], 0), 0u) << got[k];
    }
}

}  // namespace
