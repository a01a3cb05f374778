// The long options (the table in app/cli/words.h) and the help words: taken out of the command line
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

#include "app/cli/command.h"

namespace app {

struct LongWord;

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

// What the long-option pass found a help word asking for (see HelpWordKind in app/cli/words.h).
enum class HelpKind : std::uint8_t;

struct Extracted {
    std::vector<char*> words;     // word 0, then the words left for the scan, then a null
    std::vector<WordRole> roles;  // of each word left (the null has none)
    int endedAt = -1;             // the word left that ends the scan or the run, or -1
    LongOptions options;
    std::vector<const LongWord*> given;  // the long options given, each once, in word order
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

}  // namespace app
