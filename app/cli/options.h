// The option scan: the option words' handlers, their checks and their effects on the run state.
#pragma once

#include <cstdint>

#include "app/cli/run_state.h"

namespace app {

struct OptionWord;

// The outcome of the option scan.
struct ScanResult {
    bool discover;  // true: go on to discovery; false: the run has ended with `exitCode`
    int exitCode;
    const OptionWord* by = nullptr;  // the option word that ended the scan or the run, if any
    const char* passwordAddress = nullptr;  // "-sendpswd": the address word its command runs with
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

// Writes the run's configuration request into `st.msg`, as the completion sends it to the
// gateway that answers. False for the modes that send none there ("-reload", "-reset",
// "-sendpswd").
bool ComposeCommand(RunState& st);

}  // namespace app
