// The run state and the option scan: the option words, their checks and their effects.
#pragma once

#include <cstdint>

#include "gateway/request.h"

namespace app {

struct LongOptions;
struct OptionWord;

enum class RunMode : int {
    Reload = 0,
    Reset = 1,
    SetIp = 2,
    SetMac = 3,
    SendPassword = 4,
    SetCan = 5,
    SetMotors = 6,
};

// Everything one run keeps, from the option scan to the exit.
struct RunState {
    RunMode mode = RunMode::Reload;
    // The request every send of the run carries. It starts zeroed, so no byte that the run does
    // not write can carry stale memory onto the network.
    std::uint8_t msg[gateway::GatewayRequest::kSize] = {};
    std::uint8_t canCode = 0;
    std::uint8_t ip[16] = {};  // first number typed first
    std::uint8_t mask[16] = {};
    std::uint8_t gw[16] = {};
    std::uint8_t mac[16] = {};
    char string[128] = {};               // each address word is copied here before it is converted
    const LongOptions* longs = nullptr;  // the long options taken out of the command line
};

// The outcome of the option scan.
struct ScanResult {
    bool discover;  // true: go on to discovery; false: the run has ended with `exitCode`
    int exitCode;
    const OptionWord* by = nullptr;  // the option word that ended the scan or the run, if any
};

// Scans words 1..argc-1 left to right and calls the handler of each option word met (the
// table in app/words.h) until one ends the scan or the run. Prints the help or the one error
// line where the run ends.
ScanResult ScanOptions(int argc, char** argv, RunState& st);

// The handlers of the option words, as the table calls them.
ScanResult PrintHelpAndEnd(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult ReadMotorList(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult SetMac(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult SetIp(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult SetCan(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult SelectMode(const OptionWord& row, int argc, char** argv, int i, RunState& st);
ScanResult SendPassword(const OptionWord& row, int argc, char** argv, int i, RunState& st);

// The help of "-?": the help line of each option word that has one.
void PrintHelp();

// Copies an address word into `st.string` (refusing one that does not fit) and converts it,
// refusing a number above 255 and a word that does not hold exactly `needed` numbers (4 or 6).
bool ReadAddressWord(const char* word, RunState& st, std::uint8_t* dest, int needed);

// Writes the run's configuration request into `st.msg`, as the completion sends it to the
// gateway that answers. False for the modes that send none there ("-reload", "-reset",
// "-sendpswd").
bool ComposeCommand(RunState& st);

}  // namespace app
