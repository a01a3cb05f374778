// The option scan: the option words met left to right, each handed to its row's handler (the
// table in app/cli/words.h), until one ends the scan or the run.
#pragma once

#include <string>

#include "app/cli/command.h"

namespace app {

struct OptionWord;

// The outcome of the option scan.
struct ScanResult {
    bool goesOn;                     // false: the run ends; `c` says why or asks for help
    const OptionWord* by = nullptr;  // the option word that ended the scan or the run, if any
};

// Scans words 1..argc-1 into `c`: its mode and values, and what it has to say.
ScanResult ScanOptions(int argc, char** argv, Command& c);

// The help of "-?": the help line of each option word that has one.
std::string HelpText();

// Writes the run's configuration request into `st.msg`, as the completion sends it to the
// gateway that answers. False for the modes that send none there ("-reload", "-reset",
// "-sendpswd").
bool ComposeCommand(RunState& st);

}  // namespace app
