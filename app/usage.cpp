#include "app/usage.h"

#include <cstdio>

namespace app {

void PrintUsageRest() {
    std::fputs(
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
        "Long options, before or after the option words (never inside a -setmot list):\n"
        "  --timeout SECONDS   end with an error a run that no gateway answered within\n"
        "                      SECONDS (above 0, at most 86400); with -sendpswd, bound\n"
        "                      the connect\n"
        "  --interface NAME|A.B.C.D\n"
        "                      broadcast out of this interface only, named by its name\n"
        "                      or one of its IPv4 addresses, and believe only answers\n"
        "                      that arrive on it; may be given again\n"
        "  --target A.B.C.D    count only the reply of the gateway with this address\n"
        "                      and act on it alone; others are named on standard\n"
        "                      error. Not with -reset, whose reset broadcast every\n"
        "                      gateway in reach takes: use --interface\n"
        "  --list              list the gateways that answer within --timeout (10 s\n"
        "                      when not given), each the moment it answers, then how\n"
        "                      many, and send nothing else. A gateway that answers\n"
        "                      has been switched to boot-load mode, as by -reload\n"
        "  --json              write one JSON object to standard output when the run\n"
        "                      ends; every other line goes to standard error\n"
        "  --dry-run           check the command line, show the datagram the run\n"
        "                      would send in hex and by its fields, and send nothing\n"
        "  --help, -h, /?      this text\n"
        "  --version           the version line\n"
        "A word that begins with - or / and is no option word is passed over, with a\n"
        "line on standard error.\n"
        "Exit codes: 0 after a run that reached its end and after this text; -1 (255\n"
        "in a shell) after -?, a wrong command line, no gateway answering within\n"
        "--timeout, a command or password that could not be sent (the printed line\n"
        "tells), a --json report that could not be written, or a failure to start\n"
        "the socket library or to listen on UDP port 50027. A stop signal ends the\n"
        "run as the signal does (Ctrl+C: 130 in a shell).\n",
        stdout);
    std::fflush(stdout);
}

}  // namespace app
