#include "app/usage.h"

#include <cstdio>

namespace app {

void PrintUsageRest() {
    std::fputs(
        "use -sendpswd A.B.C.D -- to send the device password to the gateway at that address\n"
        "  The access value is read from VENDREL_ACCESS_VALUE (0x and 1 to 8 hex digits, or a\n"
        "  decimal number up to 4294967295); when it is not set and a terminal is at hand, it is\n"
        "  asked for at the prompt \"Access value: \" with echo off. It is never shown.\n"
        "  EXAMPLE: VENDREL_ACCESS_VALUE=0x1A030201 vendrel.exe -sendpswd 192.168.2.25\n"
        "-setmot entries: FIRST SECOND NAME VALUE and a closing word (usually \",\")\n"
        "  FIRST is 0x and four hex digits, SECOND and VALUE are four hex digits after any two\n"
        "  characters, NAME is up to six characters; at most three entries. A \".\" where an\n"
        "  entry would begin ends the list, and other option words may follow it.\n"
        "  EXAMPLE: vendrel.exe -setmot 0x0001 0x0002 VEL 0x03E8 , 0x0003 0x0004 ACC 0x0010 .\n"
        "Long options, before or after the option words (never inside a -setmot list):\n"
        "  --timeout SECONDS  end a run that no gateway answered within SECONDS (above 0, at\n"
        "                     most 86400) with an error; with -sendpswd, bound the connect\n"
        "  --interface NAME|A.B.C.D  broadcast out of this interface only, named by its name or\n"
        "                     one of its IPv4 addresses; may be given more than once\n"
        "  --target A.B.C.D   count only the reply of the gateway with this address and act on\n"
        "                     it alone; others are named on standard error (not with -reset,\n"
        "                     whose reset broadcast every gateway in reach takes: use\n"
        "                     --interface)\n"
        "  --list             list the gateways that answer within --timeout (10 s when not\n"
        "                     given) and send nothing else. Every gateway that answers has been\n"
        "                     switched to boot-load mode, as by -reload\n"
        "  --json             write one JSON object to standard output when the run ends; every\n"
        "                     other line goes to standard error\n"
        "  --dry-run          check the command line and show the datagram the run would send,\n"
        "                     in hex and by its fields; send nothing\n"
        "  --help, -h, /?     this text;  --version  the version line\n"
        "A word that begins with - or / and is no option word is passed over, with a line on\n"
        "standard error.\n"
        "Exit codes: 0 after a run that reached its end (-sendpswd: also when the gateway could\n"
        "not be reached; the printed line tells) and after this text; -1 (255 in a shell) after\n"
        "-?, a wrong command line, no gateway answering within --timeout, or a failure to start\n"
        "the socket library or to listen on UDP port 50027.\n",
        stdout);
    std::fflush(stdout);
}

}  // namespace app
