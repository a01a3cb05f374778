// Which words may go together: the rule columns of the tables in app/cli/words.h (WordRules,
// LongRules), checked here and nowhere else. Each check returns the "ERROR! " line that refuses the
// command line, or an empty text.
#pragma once

#include <string>
#include <vector>

#include "app/cli/command.h"

namespace app {

struct LongWord;
struct OptionWord;

// The long options `given` (as `o` holds them): one that belongs to --each given without it.
//   --count 3  -> "ERROR! --count and --plan belong to --each: give --each too\n"
std::string EachOnlyRefusal(const std::vector<const LongWord*>& given, const LongOptions& o);

// The long options `given` for a session, with `optionWords` other words beside them: one that
// --each refuses beside it, then one that stands alone with words beside it.
//   --each --target 1.2.3.4   -> "ERROR! --each acts on each next gateway that answers: ..."
//   --list -reset             -> "ERROR! --list is a run of its own: give it without option
//   words\n"
std::string SessionRefusal(const std::vector<const LongWord*>& given, const LongOptions& o,
                           int optionWords);

// A run of `row`'s word with the long options `o`: --target and --interface where the word
// takes them, --access-value-stdin where the word reads the access value.
//   -reset --target 1.2.3.4   -> "ERROR! --target cannot keep -reset to one gateway: ..."
//   -setcan 500 --access-value-stdin -> "ERROR! --access-value-stdin gives the access value of
//                                        -sendpswd, and this run sends none\n"
std::string WordRulesRefusal(const OptionWord& row, const LongOptions& o);

// A device's option word in a session of --each: `row` (null: no option word of this program)
// as typed in `word`.
//   "-reset" -> "ERROR! --each takes -setip, -setmac, -setcan or -setmot, not -reset\n"
std::string EachWordRefusal(const OptionWord* row, const std::string& word);

// The line of a device's words with no option word: "ERROR! --each needs -setip, -setmac,
// -setcan or -setmot, or --plan FILE\n".
std::string NoEachWordLine();

}  // namespace app
