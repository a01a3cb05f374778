// The long options (the table in app/words.h) and the help words: taken out of the command line
// before the option scan, which then sees the remaining words as the whole command line. A word
// inside a "-setmot" list is never taken as one; as an entry's setting name or closing word it
// is refused, as is a misspelt long option wherever the scan would pass it over.
//   vendrel -setcan 500 --timeout 5        -> scan: vendrel -setcan 500; timeout 5000 ms
//   vendrel -reset -h                      -> the usage, exit 0
//   vendrel --json -setmot 0x0001 0x0002 --list 0x0010 ,  -> "ERROR! --list stands as the
//                                             setting name of -setmot entry 1, ..."
//   vendrel --dry-rn -reset                -> "ERROR! --dry-rn: no such option (did you mean
//                                             --dry-run?)"
//   vendrel --timeout --json               -> "ERROR! --timeout needs a value ..."
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

inline constexpr unsigned kMaxTimeoutMs = 86400u * 1000u;
inline constexpr unsigned kListTimeoutMs = 10000;  // --list without --timeout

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

// What each word of a command line is to the option scan.
enum class WordRole {
    Program,     // word 0
    Long,        // a long option or its value: taken out
    List,        // inside a "-setmot" list
    Option,      // an option word the scan acts on
    Value,       // a value word of "-setmac", "-setip", "-setcan" or "-sendpswd"
    PassedOver,  // met by the scan and matching no option word
    Unread,      // after the option that ended the scan
};

// Classifies every word as the scan will meet it. With `takeLong`, long options (and their
// values) outside motor lists are Long; without, they are words like any other. `endedAt`, when
// given, receives the index of the option word that ended the scan or the run, or -1. A run
// classifies its command line once, in ExtractLongOptions.
std::vector<WordRole> ClassifyWords(int argc, const char* const* argv, bool takeLong,
                                    int* endedAt = nullptr);

// What the long-option pass found a help word asking for (see HelpWordKind in app/words.h).
enum class HelpKind : std::uint8_t;

struct Extracted {
    std::vector<char*> words;     // word 0, then the words left for the scan, then a null
    std::vector<WordRole> roles;  // of each word left (the null has none)
    int endedAt = -1;             // the word left that ends the scan or the run, or -1
    LongOptions options;
    // The first of these in word order ends the run before the scan: a help word outside a
    // motor list (the usage or the version line), or a refused word (its "ERROR! " line).
    HelpKind help{};
    std::string error;
    int Argc() const { return static_cast<int>(words.size()) - 1; }
    char** Argv() { return words.data(); }
};

// A word that a value option takes as its value: any word that does not begin with "--".
//   "5", "-1", "eth0" -> true      "--json", "--" -> false
bool IsValueWord(const char* word);

// Takes the long options out of the command line and classifies the words left.
Extracted ExtractLongOptions(int argc, char** argv);

// The handlers of the long options, as the table in app/words.h calls them: each takes its value
// (null for a flag, or when none was given) and returns the "ERROR! " line that refuses it, or
// an empty text.
std::string TakeTimeout(const char* value, LongOptions& o);
std::string TakeInterface(const char* value, LongOptions& o);
std::string TakeTarget(const char* value, LongOptions& o);
std::string TakeList(const char* value, LongOptions& o);
std::string TakeJson(const char* value, LongOptions& o);
std::string TakeDryRun(const char* value, LongOptions& o);
std::string TakeQuiet(const char* value, LongOptions& o);
std::string TakeAccessValueStdin(const char* value, LongOptions& o);
std::string TakeEach(const char* value, LongOptions& o);
std::string TakeCount(const char* value, LongOptions& o);
std::string TakePlan(const char* value, LongOptions& o);

// Reads decimal seconds ("5", "0.25", "86400") into milliseconds, rounded up; false unless the
// value is above 0 and at most 86400.
//   "5" -> 5000   "0.0001" -> 1   "0", "-1", "1e3", "86400.5", "5s", "" -> false
bool ParseSeconds(const char* text, unsigned& ms);

// Milliseconds as decimal seconds: 5000 -> "5", 250 -> "0.25", 1 -> "0.001".
std::string SecondsText(unsigned ms);

}  // namespace app
