// The words of the command line, in one place: the option words the scan compares (with their
// value words, run mode, report name, command byte, help line, completion line, what the run
// does and handler), and beside them the long options of this program. The scan, the long-option
// pass, the hints, the dry run, the report and the usage read these tables; a new word is a row
// and a handler.
#pragma once

#include <cstdint>
#include <span>

#include "app/options.h"

namespace app {

struct OptionWord;

// Called by the scan with the position `i` of its word.
using Handler = ScanResult (*)(const OptionWord& row, int argc, char** argv, int i, RunState& st);

// When the request of a mode goes out, besides the discovery request of every cycle.
enum class Sends : std::uint8_t {
    Nothing,     // "-reload", "-?", "-sendpswd" (its frame goes over TCP)
    EveryCycle,  // broadcast right after each discovery request: "-reset"
    Once,        // to the gateway that answered, at the completion
};

struct OptionWord {
    const char* word;        // compared whole and with case
    int values;              // value words read after it
    bool endsScan;           // the scan ends (or the run) once its handler has passed
    RunMode mode;            // the mode it selects ("-?": none, see `help`)
    bool help;               // "-?": prints the help and ends the run
    const char* reportName;  // the JSON report's "mode"
    std::uint8_t command;    // the command byte its run sends (a gateway::GatewayCommand), or 0
    Sends sends;
    const char* request;     // the command as a dry run names it, or null
    const char* helpLine;    // its text in the help of "-?", or null
    const char* completion;  // the completion line, %s the gateway's address, or null
    const char* does;        // what a run of this mode does, for the line about a passed-over word
    Handler handler;
};

// The option words in the order of the help text.
std::span<const OptionWord> OptionWords();

// The row of the option word `word` is, or null.
const OptionWord* FindOptionWord(const char* word);

// The row that selects `mode`.
const OptionWord& WordOfMode(RunMode mode);

// The row whose run sends `command`, or null: the discovery request is the boot-load run's.
const OptionWord* WordOfCommand(std::uint8_t command);

enum class LongKind : std::uint8_t { Flag, Value, Help, Version };

struct LongWord {
    const char* name;  // "--timeout"
    LongKind kind;
    const char* value;  // the value's name in the usage ("SECONDS"), or null
    bool once;          // refused when given twice
    const char* shown;  // the spellings the usage shows ("--help, -h, /?"), or null: `name`
    const char* usage;  // its lines in the usage, one "\n" between lines
};

// The long options, in the order of the usage.
std::span<const LongWord> LongWords();

// The long option "--name" or "--name=value" is, or null; `inlineValue` then points after the
// "=", or is null.
const LongWord* FindLong(const char* word, const char** inlineValue);

// True for the words that ask for the usage ("--help", "-h", "/?") or for the version line
// ("--version"); `version` tells which.
bool IsHelpWord(const char* word, bool* version = nullptr);

// The word of either table nearest to `word` (in any case) when it is near enough to be meant,
// and not `word` itself; or null.
const char* NearestWord(const char* word);

}  // namespace app
