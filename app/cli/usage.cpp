#include "app/cli/usage.h"

#include <string>

#include "app/cli/words.h"

namespace app {

namespace {

// The column where the lines about a long option begin.
constexpr std::size_t kColumn = 22;

// The long options, one row of the table each: the name (and value) in the first column, the
// lines beside it, a name too wide for the column on a line of its own.
std::string LongOptionLines() {
    std::string s;
    for (const LongWord& l : LongWords()) {
        std::string leader = std::string("  ") + (l.shown != nullptr ? l.shown : l.name);
        if (l.value != nullptr) leader += std::string(" ") + l.value;
        s += leader;
        s += leader.size() + 2 <= kColumn ? std::string(kColumn - leader.size(), ' ')
                                          : "\n" + std::string(kColumn, ' ');
        for (const char* p = l.usage; *p != '\0'; ++p) {
            s += *p;
            if (*p == '\n') s += std::string(kColumn, ' ');
        }
        s += "\n";
    }
    return s;
}

}  // namespace

std::string UsageRestText() {
    std::string text =
        "use -sendpswd A.B.C.D -- to send the device password to that gateway\n"
        "  The access value comes from VENDREL_ACCESS_VALUE (0x and 1 to 8 hex digits,\n"
        "  or a decimal number up to 4294967295); when that is not set and a terminal\n"
        "  is at hand, it is asked for at the prompt \"Access value: \" with echo off.\n"
        "  It is never shown.\n"
        "  EXAMPLE: VENDREL_ACCESS_VALUE=0x1A030201 vendrel.exe -sendpswd 192.168.2.25\n"
        "-setmot entries: FIRST SECOND NAME VALUE and a closing word (usually \",\")\n"
        "  FIRST is 0x and four hex digits; SECOND and VALUE are four hex digits after\n"
        "  any two characters; NAME is up to six characters; three entries at most.\n"
        "  A \".\" where an entry would begin ends the list; option words may follow.\n"
        "  EXAMPLE: vendrel.exe -setmot 0x0001 0x0002 VEL 0x03E8 , 0x0003 0x0004 ACC\n"
        "           0x0010 .\n"
        "  A wrong entry ends the run with \"ERROR! Wrong parameter format. ErrCode=N\":\n"
        "    1  the entry does not begin with 0x (and the word is not \",\" or \".\")\n"
        "    2  fewer than four words are left for the entry\n"
        "    3  FIRST is not 0x and four hex digits, or is 0xFFFF\n"
        "    4  SECOND or VALUE is not four hex digits after two characters, or is FFFF\n"
        "    5  a fourth entry: the block holds three\n";
    text += "Long options, before or after the option words (never inside a -setmot list):\n";
    text += LongOptionLines();
    text +=
        "A word that begins with - or / and is no option word is passed over, with a\n"
        "line on standard error. A word that begins with -- and is no long option, or\n"
        "spells one otherwise (-json, /target, ---json, --JSON), ends the run with an\n"
        "error before anything is sent; so does a long option or help word standing\n"
        "as the NAME or closing word of a -setmot entry (close the entry with \",\" and\n"
        "put the option before -setmot). --timeout, --target, --count and --plan are\n"
        "given once at most, and a value option never takes a word that begins with\n"
        "-- as its value.\n"
        "Exit codes: 0 after a run that reached its end and after this text; -1 (255\n"
        "in a shell) after '-?', a wrong command line, no gateway answering within\n"
        "--timeout, a command or password that could not be sent (the printed line\n"
        "tells), a --json report that could not be written, or a failure to start\n"
        "the socket library or to listen on UDP port 50027. A stop signal ends the\n"
        "run as the signal does (Ctrl+C: 130 in a shell). --each ends with 0 when\n"
        "at least one device was done and every command went out.\n";
    return text;
}

}  // namespace app
