// The simulator's words, in one place: every option with its value's name, its range or modes,
// its lines in --help and what takes its value. The scan, the synopsis and --help read this
// table; the manual page and the completions are checked against it. A new option is a row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/options.h"

namespace sim {

enum class WordKind : std::uint8_t {
    Flag,     // no value: --verbose
    Help,     // --help: the scan ends, the usage is printed
    Version,  // --version: the scan ends, the version is printed
    Number,   // a whole decimal number within [lo, hi]
    Address,  // a dotted IPv4 address
    Mode,     // one of `modes`
    File,     // a path, into `path`
    Hex,      // hex digits, two a byte
};

struct ModeName {
    const char* name;
    int value;  // the HostileMode or TcpMode
};

struct SimWord;

// Takes `text`, the value of `row` (null for a flag), into `o`; false once it has printed the
// line that refuses it.
using Taker = bool (*)(const SimWord& row, const char* text, Options& o);

struct SimWord {
    const char* name;  // "--delay-ms", compared whole and with case
    WordKind kind;
    const char* value;  // the value's name in the usage ("N"), or null
    bool again;         // taken again for one more: "..." in the synopsis
    bool listed;        // the synopsis lists its modes in place of `value`
    long long lo, hi;   // a number's range
    std::span<const ModeName> modes;
    std::string Options::*path;  // a file's place in the options, or null
    const char* help;            // its lines in --help, one "\n" between lines
    Taker take;                  // null for --help and --version
};

// The options in the order of the synopsis and of --help.
std::span<const SimWord> SimWords();

// The row of `word`, or null.
const SimWord* FindSimWord(const char* word);

// The modes of --hostile and of --tcp-mode.
std::span<const ModeName> HostileModes();
std::span<const ModeName> TcpModes();

// The hostile mode's name, as --hostile takes it; "none" for none.
const char* HostileName(HostileMode m);

// The synopsis: after a bad option on standard error, and at the head of --help.
std::string SynopsisText();

// What --help prints: the synopsis, then every option with its range and default.
std::string HelpText();

}  // namespace sim
