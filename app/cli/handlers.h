// The handlers of the command line's words, as the table in app/cli/words.h calls them. Each
// takes its word's values into a Command and does no I/O: a refusal is a line the Command says
// (app/cli/command.h). The hints beside it are the scan's (app/cli/input_hints.h).
#pragma once

#include <string>

#include "app/cli/command.h"

namespace app {

// An option word's handler, called by the scan with the position `i` of its word and the mode
// its row selects. False when the run ends here: the Command then says why, or asks for help.
using Handler = bool (*)(RunMode mode, int argc, char** argv, int i, Command& c);

bool AskForHelp(RunMode mode, int argc, char** argv, int i, Command& c);
bool ReadMotorList(RunMode mode, int argc, char** argv, int i, Command& c);
bool SetMac(RunMode mode, int argc, char** argv, int i, Command& c);
bool SetIp(RunMode mode, int argc, char** argv, int i, Command& c);
bool SetCan(RunMode mode, int argc, char** argv, int i, Command& c);
bool SelectMode(RunMode mode, int argc, char** argv, int i, Command& c);
bool SendPassword(RunMode mode, int argc, char** argv, int i, Command& c);

// The line of a value word that does not read: "ERROR! Wrong parameter format\n".
extern const char* const kFormatError;

// What reading the words has to say: `line` as the run's error line, or (unless empty) as a
// note for standard error.
void Refuse(Command& c, const std::string& line);
void Hint(Command& c, const std::string& line);

// A long option's handler: takes its value (null for a flag, or when none was given) into `o`;
// returns the "ERROR! " line that refuses it, or an empty text.
using LongHandler = std::string (*)(const char* value, LongOptions& o);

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
