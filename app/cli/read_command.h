// Reading a command line: one Command (app/cli/command.h) out of the words, before anything
// prints or sends. The long options are taken out first, the rules of the tables checked, then
// the option words scanned; a session of --each has its devices worked out, a plan read and
// every row checked.
//   vendrel -setcan 500 --timeout 5  -> Gateway, SetCan, CAN code 500, timeout 5000 ms
//   vendrel -reset --target 1.2.3.4  -> Refused: "ERROR! --target cannot keep -reset ..."
//   vendrel -?                        -> OptionHelp
#pragma once

#include "app/cli/command.h"

namespace app {

Command ReadCommand(int argc, char** argv);

}  // namespace app
