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
// word begins with "#" are no rows.
//   "-setip 1.2.3.4 255.0.0.0 1.0.0.1"  -> {-setip, 1.2.3.4, 255.0.0.0, 1.0.0.1}
//   "-setcan,500"  "-setmot,0x0001,0x0002,VEL,0x03E8,\",\"" -> {-setcan, 500}, {..., ","}
std::vector<PlanRow> PlanRows(const std::string& text);

// The number of the first line of a plan's text that holds a NUL byte, or 0. Its words are
// handed on as C strings, where a NUL would cut a word to the bytes before it.
//   "-setcan 500\n" -> 0    "-setcan 1000\n-setcan 500<NUL>0\n" -> 2
int PlanLineWithNul(const std::string& text);

}  // namespace app
