#include "app/cli/scan.h"

#include <cstring>

#include "app/cli/handlers.h"
#include "app/cli/input_hints.h"
#include "app/cli/words.h"

namespace app {

bool ComposeCommand(RunState& st) {
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends != Sends::Once) return false;
    gateway::RequestValues v;
    v.command = row.command;
    std::memcpy(v.ip.octet, st.ip, 4);
    std::memcpy(v.mask.octet, st.mask, 4);
    std::memcpy(v.router.octet, st.gw, 4);
    std::memcpy(v.mac, st.mac, 6);
    v.canCode = st.canCode;
    // The motor block is in place since the list was read.
    gateway::ComposeRequest(v, st.msg);
    return true;
}

std::string HelpText() {
    std::string text;
    for (const OptionWord& row : OptionWords()) {
        if (row.helpLine != nullptr) text += row.helpLine;
    }
    return text;
}

ScanResult ScanOptions(int argc, char** argv, Command& c) {
    for (int i = 1; i < argc; ++i) {
        const OptionWord* row = FindOptionWord(argv[i]);
        if (row == nullptr) continue;  // any other word is passed over
        // The options that read value words take the whole command line: exactly their word,
        // its values and the program.
        bool goesOn = false;
        if (row->values > 0 && (argc != row->values + 2 || i + row->values >= argc)) {
            Refuse(c, kFormatError);
        } else {
            goesOn = row->handler(row->mode, argc, argv, i, c);
        }
        // A refused -? asks for help: it has no hints.
        if (c.kind != RunKind::OptionHelp) {
            for (const std::string& hint : WordHints(*row, argc, argv, i, goesOn, c.values))
                Hint(c, hint);
        }
        // "-setmot": the scan goes on with the word after it, the list's words too.
        if (goesOn && !row->endsScan) continue;
        return {goesOn, row};
    }
    return {true};
}

}  // namespace app
