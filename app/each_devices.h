// The devices of a bench session (--each): what each next gateway is sent, worked out before
// anything goes out. An address word may carry a step ("192.168.2.25+1": each next gateway gets
// the next address), or --plan FILE gives one row of words a device.
//   -setip 192.168.2.25+1 255.255.255.0 192.168.2.1 --count 3
//     -> -setip 192.168.2.25 ..., -setip 192.168.2.26 ..., -setip 192.168.2.27 ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr unsigned kMaxEachCount = 10000;  // --count, and the rows of a plan
inline constexpr std::size_t kMaxPlanBytes = 1024 * 1024;

// An address word cut at its "+": the address as typed before it and the step after it.
//   "192.168.2.25+1" -> Step, "192.168.2.25", 1     "2.0.0.0.0.16" -> None
//   "1.2.3.4+", "1.2.3.4+0", "1.2.3.4+256", "1.2.3.4+x" -> Bad
enum class StepKind { None, Step, Bad };
StepKind SplitStep(const std::string& word, std::string& address, unsigned& step);

// The refusal of a range of `count` values that begins at `first` (4 numbers and a `mask` for
// an IP address, 6 for a MAC address) and steps its last number by `step`, or "" when every
// value fits: an IP address stays in the network of `mask`, at .254 at most, and no last number
// passes 255. `option` and `word` name what was typed.
//   192.168.2.25+1, 255.255.255.0, 3   -> ""
//   192.168.2.250+1, 255.255.255.0, 10 -> "ERROR! -setip 192.168.2.250+1 with --count 10: the
//                                          last number would reach 259, past 255\n"
std::string StepRangeRefusal(const char* option, const std::string& word, const std::uint8_t* first,
                             int numbers, const std::uint8_t* mask, unsigned step, unsigned count);

// One row of a plan: its line number in the file and its words.
struct PlanRow {
    int line = 0;
    std::vector<std::string> words;
};

// The rows of a plan's text: a line of words split at blanks, or of comma-separated values
// (a field in double quotes may hold a comma, "" a quote). Blank lines and lines whose first
// word begins with "#" are no rows; a UTF-8 byte order mark at the start is read past.
//   "-setip 1.2.3.4 255.0.0.0 1.0.0.1"  -> {-setip, 1.2.3.4, 255.0.0.0, 1.0.0.1}
//   "-setcan,500"  "-setmot,0x0001,0x0002,VEL,0x03E8,\",\"" -> {-setcan, 500}, {..., ","}
std::vector<PlanRow> PlanRows(const std::string& text);

// Why a plan's text is refused as a whole before its rows are read, after "--plan NAME", or
// "": a file in UTF-16 (a byte order mark, or a zero byte beside a character at the start),
// a line holding a control byte other than tab (a CR only at its end; comments count too), a
// row whose double quotes do not pair up.
//   "\xFF\xFE-\0s\0"        -> " is in UTF-16 (save it as UTF-8 or plain text)"
//   "-setcan 500\n-set\0ip" -> " line 2 holds the control byte 0x00"
//   "-setcan,\"500\n"       -> " line 1 has an unbalanced double quote"
std::string PlanTextFault(const std::string& text);

// The address one device of a session is given, for the checks across all of them.
struct UnitAddress {
    int numbers = 0;  // 4: an IP address (-setip), 6: a MAC address (-setmac), 0: none
    std::uint8_t value[6] = {};
    std::uint8_t mask[4] = {};    // -setip only
    std::uint8_t router[4] = {};  // -setip only
};

// The first device of `units` given an address no unit may have: the network's, the
// router's or the broadcast address of the network of its mask (with two host bits or more),
// or the address an earlier device is given.
struct AddressFault {
    std::size_t unit = 0;  // the device at fault, from 0
    std::size_t same = 0;  // with `repeat`: the earlier device given the same address
    bool repeat = false;
    std::string why;  // "": no fault; else what the address is ("the router's address")
};
//   192.168.2.0/24 -> "the network's address of 192.168.2.0/255.255.255.0"
//   192.168.2.1 with router 192.168.2.1 -> "the router's address"
//   192.168.2.255/24 -> "the broadcast address of 192.168.2.0/255.255.255.0"
//   two units given 192.168.2.25 -> repeat, "given to an earlier device too"
AddressFault FirstAddressFault(const std::vector<UnitAddress>& units);

}  // namespace app
