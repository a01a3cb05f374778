// The words of the command line, in one place: the option words the scan compares (with their
// value words, run mode, report name, command byte, help line, completion line, what the run
// does, which words it goes with and handler), and beside them the long options of this program.
// The scan, the long-option pass, the rules, the hints, the dry run, the report and the usage read
// these tables; a new word is a row and a handler.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/cli/command.h"
#include "app/cli/handlers.h"

namespace app {

// When the request of a mode goes out, besides the discovery request of every cycle.
enum class Sends : std::uint8_t {
    Nothing,     // "-reload", "-?", "-sendpswd" (its frame goes over TCP)
    EveryCycle,  // broadcast right after each discovery request: "-reset"
    Once,        // to the gateway that answered, at the completion
};

// Which words a run of an option word goes with: checked in one place, app/cli/rules.h.
struct WordRules {
    // A device's word in a session of --each: its place among them in the lines that name
    // them (1 first); 0: not one.
    std::uint8_t eachPlace = 0;
    bool steps = false;  // in a session, its address word may carry a step: "192.168.2.25+1"
    const char* noTarget = nullptr;  // the line that refuses --target with it, or null
    bool noInterface = false;        // --interface is refused too, with the same line
    bool readsAccessValue = false;   // --access-value-stdin gives its value
};

struct OptionWord {
    const char* word;        // compared whole and with case
    int values;              // value words read after it
    bool endsScan;           // the scan ends (or the run) once its handler has passed
    RunMode mode;            // the mode it selects ("-?": none, see `help`)
    bool help;               // "-?": prints the help and ends the run
    const char* reportName;  // the JSON report's "mode"
    std::uint8_t command;    // the command byte its run sends (gateway/request.h), or 0
    Sends sends;
    const char* helpLine;    // its text in the help of "-?", or null
    const char* completion;  // the completion line, %s the gateway's address, or null
    const char* does;        // what a run of this mode does, for the line about a passed-over word
    WordRules rules;
    Handler handler;
};

// The option words in the order of the help text.
std::span<const OptionWord> OptionWords();

// The row of the option word `word` is, or null.
const OptionWord* FindOptionWord(const char* word);

// The row that selects `mode`.
const OptionWord& WordOfMode(RunMode mode);

enum class LongKind : std::uint8_t { Flag, Value, Help, Version };

// Which words a long option goes with: checked in one place, app/cli/rules.h.
struct LongRules {
    bool onlyWithEach = false;       // refused without --each
    const char* withEach = nullptr;  // the line that refuses it beside --each, or null
    const char* alone = nullptr;     // the line that refuses an option word beside it, or null
};

struct LongWord {
    const char* name;  // "--timeout"
    LongKind kind;
    const char* value;  // the value's name in the usage ("SECONDS"), or null
    bool once;          // refused when given twice
    const char* shown;  // the spellings the usage shows ("--help, -h, /?"), or null: `name`
    const char* usage;  // its lines in the usage, one "\n" between lines
    LongRules rules;
    LongHandler take;  // null for the help words
};

// The long options, in the order of the usage.
std::span<const LongWord> LongWords();

// The long option "--name" or "--name=value" is, or null; `inlineValue` then points after the
// "=", or is null.
const LongWord* FindLong(const char* word, const char** inlineValue);

// What a word asks for when it is, in any letter case, after any dashes or a slash and with or
// without "=...", "h", "help", "?" or "version". "-?" is an option word of its own, not one of
// these.
//   "--help", "-H", "/help", "--HELP=x", "/?"  -> Usage      "-version", "--version=" -> Version
//   "-?", "help", "-helper"                    -> None
enum class HelpKind : std::uint8_t { None, Usage, Version };
HelpKind HelpWordKind(const char* word);

// The long option that `word` spells with other dashes, a slash or other letter case, when it is
// not that option as written: "-json", "/target", "---json", "--JSON", "--Target=1.2.3.4" -> the
// row; "--json", "--json=x", "-RELOAD" -> null.
const LongWord* LookAlike(const char* word);

// True for a word that begins with "--" and is no long option and no help word ("--dry-rn",
// "--"), and for a look-alike of a long option: such a word ends the run before anything is
// sent, wherever the scan would pass it over.
bool IsMisspeltLong(const char* word);

// True for a word of this program's own or one like it: a long option, a help word, or a word
// as IsMisspeltLong. Standing where a motor list takes a setting name or a closing word, it is
// refused rather than taken as data.
bool IsOwnWordLike(const char* word);

// The line that refuses a misspelt long option: "ERROR! --dry-rn: no such option (did you mean
// --dry-run?)\n".
std::string MisspeltLine(const char* word);

// The word of either table (with `longOnly`, of the long options) nearest to `word` (in any
// case) when it is near enough to be meant, and not `word` itself; or null. Never "-?", which
// a short typo ("-v", "-l") lies near without meaning it.
const char* NearestWord(const char* word, bool longOnly = false);

// "help" or "version" with no dash or slash, in any letter case: where the scan would pass the
// word over, it asks for what its dashed spelling asks for.
//   "help", "HELP" -> Usage    "version" -> Version    "-help", "helpme", "h", "?" -> None
HelpKind BareHelpKind(const char* word);

// The option word or long option that a word with no dash or slash spells, in any letter case
// and cut at "=", or null: "reset" -> "-reset", "SetIP" -> "-setip", "list" -> "--list",
// "timeout=5" -> "--timeout"; "?", "-reset", "resets" -> null.
const char* SpelledWord(const char* word);

}  // namespace app
