// What one run of the utility is, as one value: the kind of run, its mode and values, its long
// options, and what reading the words has to say before the run starts. Reading the command
// line (app/cli/read_command.h) returns one; a library caller may build one without a command
// line. Nothing here prints, sends or reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/run_state.h"
#include "platform/platform.h"

namespace app {

inline constexpr unsigned kMaxTimeoutMs = 86400u * 1000u;
inline constexpr unsigned kListTimeoutMs = 10000;  // --list without --timeout
// The environment variable that holds the access value of "-sendpswd".
inline constexpr const char* kAccessValueVariable = "VENDREL_ACCESS_VALUE";

// The long options of a run (the table in app/cli/words.h), as their handlers took them.
struct LongOptions {
    bool json = false;
    bool list = false;
    bool dryRun = false;
    bool quiet = false;             // no status line, no notes
    bool accessValueStdin = false;  // the access value is one line of standard input
    unsigned timeoutMs = 0;         // 0: no bound
    std::string timeoutText;        // the seconds, for the lines that name them
    std::vector<std::string> interfaces;
    bool hasTarget = false;
    platform::Ipv4 target{};
    std::string targetText;
    bool each = false;     // --each: one session for a bench
    unsigned count = 0;    // --count: the devices a session does; 0: no bound
    std::string planPath;  // --plan: one row of words a device
};

enum class RunKind : std::uint8_t {
    Refused,     // the command line is refused: its lines are said, and the run ends with -1
    Usage,       // "--help" and its spellings: the help of "-?" and the rest of the usage, 0
    Version,     // "--version" and its spellings: the banner alone, 0
    OptionHelp,  // "-?": the help, -1
    List,        // --list: the gateways that answer, and nothing sent
    Gateway,     // one gateway: discovery, then what the mode does with the one that answered
    Session,     // --each: each next gateway, one device after another
    Password,    // "-sendpswd": the access value over the framed link
};

// One line that reading the words has to say, in the order the run says them: right after the
// banner, before anything is sent.
struct Said {
    enum class As : std::uint8_t {
        Error,      // a line of the run, kept as its error (the first one kept stays)
        ErrorText,  // a line of the run that names the error kept before it better: the report's
                    // error becomes it
        Note,       // one line on standard error; a quiet run says none
    };
    As as;
    std::string text;
};

// One device of a session: its words as one run would take them, and what the scan made of
// them.
struct Device {
    std::string words;
    RunState st;
};

struct Command {
    RunKind kind = RunKind::Refused;
    RunState values;  // the mode, the request and the address words read
    LongOptions options;
    std::vector<Said> said;
    // The notes about words passed over, said once the host's interfaces are checked.
    std::vector<std::string> passedOver;
    // What the report calls the run, and what it holds.
    const char* reportName = "reload";
    bool password = false;  // "-sendpswd": `connected` in place of `request`
    bool each = false;      // a session: `done` and `ended`
    bool reportsDryRun = false;
    // A session's devices, each checked before anything is sent: one that every gateway gets
    // (`repeat`), or one a gateway in order.
    std::vector<Device> devices;
    bool repeat = false;
};

}  // namespace app
