#include "app/cli/words.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/handlers.h"
#include "gateway/datagrams.h"

namespace app {
namespace {

using gateway::CmdBootload;
using gateway::CmdReset;
using gateway::CmdSetCan;
using gateway::CmdSetIp;
using gateway::CmdSetMac;
using gateway::CmdSetMotors;

constexpr OptionWord kOptionWords[] = {
    {.word = "-reload",
     .values = 0,
     .endsScan = true,
     .mode = RunMode::Reload,
     .help = false,
     .reportName = "reload",
     .command = CmdBootload,
     .sends = Sends::Nothing,
     .helpLine = "use -reload -- to reload gatway firmware\n",
     .completion = nullptr,
     .does = "this run switches the gateway that answers to boot-load mode and opens its page, "
             "as -reload does",
     .rules = {},
     .handler = SelectMode},
    {.word = "-setmac",
     .values = 1,
     .endsScan = true,
     .mode = RunMode::SetMac,
     .help = false,
     .reportName = "setmac",
     .command = CmdSetMac,
     .sends = Sends::Once,
     .helpLine = "use -setmac -- to set MAC address\n  EXAMPLE: vendrel.exe -setmac 1.2.3.4.5.6\n",
     .completion = "        Connect to %s\n        and update its MAC",
     .does = "this run sends the new MAC address of -setmac",
     .rules = {.eachPlace = 2, .steps = true},
     .handler = SetMac},
    {.word = "-setip",
     .values = 3,
     .endsScan = true,
     .mode = RunMode::SetIp,
     .help = false,
     .reportName = "setip",
     .command = CmdSetIp,
     .sends = Sends::Once,
     .helpLine = "use -setip -- to set IP address, MASK, gateway IP\n"
                 "  EXAMPLE: vendrel.exe -setip 192.168.2.25 255.255.255.0 192.168.2.1\n",
     .completion = "        Connect to %s\n        and update its IP",
     .does = "this run sends the new IP address of -setip",
     .rules = {.eachPlace = 1, .steps = true},
     .handler = SetIp},
    {.word = "-setcan",
     .values = 1,
     .endsScan = true,
     .mode = RunMode::SetCan,
     .help = false,
     .reportName = "setcan",
     .command = CmdSetCan,
     .sends = Sends::Once,
     .helpLine = "use -setcan -- to set CAN baudrate\nUse one of the list: 1000, 500\n"
                 "  EXAMPLE: vendrel.exe -setcan 1000\n",
     .completion = "        Connect to %s\n        and update its CAN baud rate",
     .does = "this run sends the CAN bit rate of -setcan",
     .rules = {.eachPlace = 3},
     .handler = SetCan},
    {.word = "-setmot",
     .values = 0,
     .endsScan = false,
     .mode = RunMode::SetMotors,
     .help = false,
     .reportName = "setmot",
     .command = CmdSetMotors,
     .sends = Sends::Once,
     .helpLine = "use -setmot -- to control motors parameters settings\n",
     .completion = "        Connect to %s\n        and update motors settings",
     .does = "this run sends the motor settings of -setmot",
     .rules = {.eachPlace = 4},
     .handler = ReadMotorList},
    {.word = "-reset",
     .values = 0,
     .endsScan = true,
     .mode = RunMode::Reset,
     .help = false,
     .reportName = "reset",
     .command = CmdReset,
     .sends = Sends::EveryCycle,
     .helpLine = "use -reset -- to reset all settings of gateway to default\n",
     .completion = nullptr,
     .does = "this run resets every gateway that answers to its default settings, as -reset does",
     .rules =
         {.noTarget =
              "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
              "that every gateway in reach takes. Use --interface to keep it to one network\n"},
     .handler = SelectMode},
    {.word = "-sendpswd",
     .values = 1,
     .endsScan = true,
     .mode = RunMode::SendPassword,
     .help = false,
     .reportName = "sendpswd",
     .command = 0,
     .sends = Sends::Nothing,
     .helpLine = nullptr,
     .completion = nullptr,
     .does = "this run sends the password of -sendpswd",
     .rules = {.noTarget =
                   "ERROR! --target and --interface choose among the gateways that answer a "
                   "broadcast; -sendpswd connects to the address it is given\n",
               .noInterface = true,
               .readsAccessValue = true},
     .handler = SendPassword},
    {.word = "-?",
     .values = 0,
     .endsScan = true,
     .mode = RunMode::Reload,
     .help = true,
     .reportName = "help",
     .command = 0,
     .sends = Sends::Nothing,
     .helpLine = nullptr,
     .completion = nullptr,
     .does = nullptr,
     .rules = {},
     .handler = AskForHelp},
};

constexpr LongWord kLongWords[] = {
    {.name = "--timeout",
     .kind = LongKind::Value,
     .value = "SECONDS",
     .once = true,
     .shown = nullptr,
     .usage = "end with an error a run that no gateway answered within\n"
              "SECONDS (above 0, at most 86400); with -sendpswd, bound\n"
              "the connect",
     .rules = {},
     .take = TakeTimeout},
    {.name = "--interface",
     .kind = LongKind::Value,
     .value = "NAME|A.B.C.D",
     .once = false,
     .shown = nullptr,
     .usage = "broadcast out of this interface only, named by its name\n"
              "or one of its IPv4 addresses, and believe only answers\n"
              "that arrive on it; may be given again",
     .rules = {},
     .take = TakeInterface},
    {.name = "--target",
     .kind = LongKind::Value,
     .value = "A.B.C.D",
     .once = true,
     .shown = nullptr,
     .usage = "count only the reply of the gateway with this address\n"
              "and act on it alone; others are named on standard\n"
              "error. Not with -reset, whose reset broadcast every\n"
              "gateway in reach takes: use --interface",
     .rules = {.withEach =
                   "ERROR! --each acts on each next gateway that answers: not with --target\n"},
     .take = TakeTarget},
    {.name = "--list",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "list the gateways that answer within --timeout (10 s\n"
              "when not given), each the moment it answers, then how\n"
              "many, and send nothing else. A gateway that answers\n"
              "has been switched to boot-load mode, as by -reload",
     .rules = {.withEach = "ERROR! --each and --list are sessions of their own: give one\n",
               .alone = "ERROR! --list is a run of its own: give it without option words\n"},
     .take = TakeList},
    {.name = "--json",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "write one JSON object to standard output when the run\n"
              "ends; every other line goes to standard error. Its\n"
              "error_code names in a fixed word why a run failed\n"
              "(usage, no-gateway, bind, connect, ...)",
     .rules = {},
     .take = TakeJson},
    {.name = "--dry-run",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "check the command line, show the datagram the run\n"
              "would send in hex and by its fields, and send nothing",
     .rules = {},
     .take = TakeDryRun},
    {.name = "--each",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "one session for a bench: after each gateway, the next\n"
              "one rebooted; ends after --timeout with no new one,\n"
              "--count N done, the plan's last row, or Ctrl+C. With\n"
              "-setip, -setmac, -setcan, -setmot or --plan only. An\n"
              "address already done is passed over until it has been\n"
              "silent for 1 s: its next reply is the next device.\n"
              "A step after the address gives each next gateway the\n"
              "next one (-setip 192.168.2.25+1 ..., -setmac\n"
              "2.0.0.0.0.16+1) and needs --count",
     .rules = {},
     .take = TakeEach},
    {.name = "--count",
     .kind = LongKind::Value,
     .value = "N",
     .once = true,
     .shown = nullptr,
     .usage = "end --each after N devices (1 to 10000)",
     .rules = {.onlyWithEach = true},
     .take = TakeCount},
    {.name = "--plan",
     .kind = LongKind::Value,
     .value = "FILE",
     .once = true,
     .shown = nullptr,
     .usage = "with --each, one row a device, in order: one run's\n"
              "words (-setip 192.168.2.25 255.255.255.0 192.168.2.1)\n"
              "or the same as comma-separated values; # begins a\n"
              "comment. A row that does not parse refuses the plan",
     .rules = {.onlyWithEach = true,
               .alone =
                   "ERROR! --plan gives each device its words: give no option word beside it\n"},
     .take = TakePlan},
    {.name = "--quiet",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "keep only the run's own lines and its errors: no\n"
              "status line, no notes on standard error",
     .rules = {},
     .take = TakeQuiet},
    {.name = "--access-value-stdin",
     .kind = LongKind::Flag,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "-sendpswd: read the access value from one line of\n"
              "standard input (a pipe or a file, not a terminal)\n"
              "instead of VENDREL_ACCESS_VALUE or the prompt",
     .rules = {},
     .take = TakeAccessValueStdin},
    {.name = "--help",
     .kind = LongKind::Help,
     .value = nullptr,
     .once = false,
     .shown = "--help, -h, /?",
     .usage = "this text; so does any spelling of help, h or ? with\n"
              "dashes or a slash, in any case, with or without =...\n"
              "('-?' itself, quoted in a shell, prints its help and\n"
              "ends with -1)",
     .rules = {},
     .take = nullptr},
    {.name = "--version",
     .kind = LongKind::Version,
     .value = nullptr,
     .once = false,
     .shown = nullptr,
     .usage = "the version line; so does any spelling of version with\n"
              "dashes or a slash, in any case, with or without =...",
     .rules = {},
     .take = nullptr},
};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

int Distance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::span<const OptionWord> OptionWords() { return kOptionWords; }

std::span<const LongWord> LongWords() { return kLongWords; }

const OptionWord* FindOptionWord(const char* word) {
    for (const OptionWord& row : kOptionWords) {
        if (Is(word, row.word)) return &row;
    }
    return nullptr;
}

const OptionWord& WordOfMode(RunMode mode) {
    for (const OptionWord& row : kOptionWords) {
        if (!row.help && row.mode == mode) return row;
    }
    return kOptionWords[0];  // every mode has its row; the default run is "-reload"'s
}

const LongWord* FindLong(const char* word, const char** inlineValue) {
    if (std::strncmp(word, "--", 2) != 0) return nullptr;
    const char* eq = std::strchr(word, '=');
    const std::size_t len = eq != nullptr ? static_cast<std::size_t>(eq - word) : std::strlen(word);
    for (const LongWord& l : kLongWords) {
        if (l.take == nullptr) continue;  // the help words are no long options
        if (std::strlen(l.name) == len && std::strncmp(word, l.name, len) == 0) {
            *inlineValue = eq != nullptr ? eq + 1 : nullptr;
            return &l;
        }
    }
    return nullptr;
}

namespace {

// A word without its dashes (or one slash), cut at "=" and in lower case: "--Help=x" -> "help".
// Empty for a word that begins with neither.
std::string Bare(const char* word) {
    const char* p = word;
    if (*p == '/') {
        ++p;
    } else if (*p == '-') {
        while (*p == '-') ++p;
    } else {
        return "";
    }
    std::string s(p, std::strcspn(p, "="));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HelpKind HelpWordKind(const char* word) {
    if (Is(word, "-?")) return HelpKind::None;
    const std::string bare = Bare(word);
    if (bare == "h" || bare == "help" || bare == "?") return HelpKind::Usage;
    if (bare == "version") return HelpKind::Version;
    return HelpKind::None;
}

const LongWord* LookAlike(const char* word) {
    const char* inlineValue = nullptr;
    if (FindLong(word, &inlineValue) != nullptr) return nullptr;
    const std::string bare = Bare(word);
    for (const LongWord& l : kLongWords) {
        if (l.take != nullptr && bare == l.name + 2) return &l;
    }
    return nullptr;
}

bool IsMisspeltLong(const char* word) {
    const char* inlineValue = nullptr;
    if (LookAlike(word) != nullptr) return true;
    return std::strncmp(word, "--", 2) == 0 && FindLong(word, &inlineValue) == nullptr &&
           HelpWordKind(word) == HelpKind::None;
}

bool IsOwnWordLike(const char* word) {
    const char* inlineValue = nullptr;
    return FindLong(word, &inlineValue) != nullptr || HelpWordKind(word) != HelpKind::None ||
           IsMisspeltLong(word);
}

namespace {

// The option word that `word` spells with two dashes or more, in any case: "--setip",
// "---RESET" -> its row; "--json", "-setip" -> null.
const OptionWord* OptionWordAsLong(const char* word) {
    if (std::strncmp(word, "--", 2) != 0) return nullptr;
    const std::string bare = Bare(word);
    for (const OptionWord& row : kOptionWords) {
        if (!row.help && bare == row.word + 1) return &row;
    }
    return nullptr;
}

}  // namespace

std::string MisspeltLine(const char* word) {
    const LongWord* meant = LookAlike(word);
    const OptionWord* option = OptionWordAsLong(word);
    const char* near = meant != nullptr    ? meant->name
                       : option != nullptr ? option->word
                                           : NearestWord(word, true);
    std::string line = "ERROR! " + std::string(word).substr(0, 40) + ": no such option";
    if (near != nullptr) line += std::string(" (did you mean ") + near + "?)";
    return line + "\n";
}

const char* NearestWord(const char* word, bool longOnly) {
    std::string lower(word);
    if (lower.size() > 40) return nullptr;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* best = nullptr;
    // Near enough: two edits at most, and fewer in a short word ("/x" means nothing).
    int bestDistance = std::min(3, static_cast<int>(lower.size()) / 3 + 2);
    auto consider = [&](const char* candidate) {
        if (Is(candidate, word)) return;  // never the word just typed
        const int d = Distance(lower, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    };
    if (!longOnly) {
        for (const OptionWord& row : kOptionWords) {
            if (!row.help) consider(row.word);
        }
    }
    for (const LongWord& l : kLongWords) consider(l.name);
    return best;
}

namespace {

// `word` cut at "=" and in lower case, when it begins with neither a dash nor a slash.
std::string Undashed(const char* word) {
    if (*word == '-' || *word == '/') return "";
    std::string s(word, std::strcspn(word, "="));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HelpKind BareHelpKind(const char* word) {
    if (std::strchr(word, '=') != nullptr) return HelpKind::None;
    const std::string bare = Undashed(word);
    if (bare == "help") return HelpKind::Usage;
    if (bare == "version") return HelpKind::Version;
    return HelpKind::None;
}

const char* SpelledWord(const char* word) {
    const std::string bare = Undashed(word);
    if (bare.empty()) return nullptr;
    for (const OptionWord& row : kOptionWords) {
        if (!row.help && bare == row.word + std::strspn(row.word, "-")) return row.word;
    }
    for (const LongWord& l : kLongWords) {
        if (bare == l.name + 2) return l.name;
    }
    return nullptr;
}

}  // namespace app
