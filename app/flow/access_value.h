// The device access value that "-sendpswd" sends: a secret. It comes from one line of standard
// input with --access-value-stdin, else from the environment variable VENDREL_ACCESS_VALUE or,
// when that is not set and a person is at the terminal, from a prompt with echo off. It is never
// taken from the command line, never printed and never kept beyond the send.
#pragma once

#include <cstdint>

#include "app/cli/command.h"

namespace app {

// Where the run looks for the value, beyond the variable and the prompt.
struct AccessValueWay {
    bool fromStdin = false;  // --access-value-stdin: one line of standard input, not a terminal
    // A dry run sends no value, so nobody is asked and none is needed; a value that is given
    // (the variable, standard input) is still read and checked, as the run would.
    bool dryRun = false;
};

struct RunReport;

// Gets the access value as above. On failure prints one "ERROR! " line that says how to give it,
// and keeps it in `report`.
bool ReadAccessValue(std::uint32_t& value, RunReport& report, const AccessValueWay& way = {});

}  // namespace app
