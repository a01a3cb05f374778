#include "app/cli/read_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/each_devices.h"
#include "app/cli/handlers.h"
#include "app/cli/long_options.h"
#include "app/cli/rules.h"
#include "app/cli/scan.h"
#include "app/cli/words.h"
#include "gateway/datagrams.h"

namespace app {
namespace {

// One note for each word that begins with "-" or "/", is no option word and was passed over,
// or that spells one of ours without its dashes, saying what the run does instead.
std::vector<std::string> PassedOverNotes(const Extracted& words, RunMode mode) {
    std::vector<std::string> notes;
    // Words after "-reset" or "-reload" are passed over as well; the other options that end
    // the scan take no words after their values.
    const OptionWord* ended =
        words.endedAt > 0 ? FindOptionWord(words.words[static_cast<std::size_t>(words.endedAt)])
                          : nullptr;
    const bool afterToo = ended != nullptr && ended->values == 0;
    for (std::size_t k = 1; k < words.roles.size(); ++k) {
        const WordRole r = words.roles[k];
        if (r != WordRole::PassedOver && !(afterToo && r == WordRole::Unread)) continue;
        const char* w = words.words[k];
        if (w[0] != '-' && w[0] != '/') {
            // A word that spells one of ours without its dashes was most likely meant as it.
            const char* meant = SpelledWord(w);
            if (meant != nullptr) {
                notes.push_back(std::string("vendrel: passed over \"") + w +
                                "\", which is no option word (did you mean " + meant + "?); " +
                                WordOfMode(mode).does + "\n");
            }
            continue;
        }
        if (FindOptionWord(w) != nullptr) {
            // A real option word, passed over only because the scan had ended before it.
            notes.push_back(std::string("vendrel: passed over \"") + w +
                            "\", an option word after " + ended->word +
                            ", which ends the option words; " + WordOfMode(mode).does + "\n");
            continue;
        }
        const char* near = NearestWord(w);
        std::string hint;
        if (near != nullptr) hint = std::string(" (did you mean ") + near + "?)";
        notes.push_back(std::string("vendrel: passed over \"") + w + "\", which is no option word" +
                        hint + "; " + WordOfMode(mode).does + "\n");
    }
    return notes;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

// Scans `words` (without the program's name) as one run's command line into `dev`; false when
// `c` says why they are refused. Only the option words of a session may stand among them,
// so that no word of a row can start another run (a "-sendpswd" after a motor list).
bool DeviceOfWords(const std::vector<std::string>& words, Command& c, Device& dev) {
    std::vector<std::string> line = {"vendrel"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : line) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(line.size());
    for (const std::string& w : words) {
        if (IsOwnWordLike(w.c_str())) {
            Refuse(c, "ERROR! " + w.substr(0, 40) +
                          " is a word of this program, not one of a device's words\n");
            return false;
        }
    }
    const std::vector<WordRole> roles = ClassifyWords(argc, argv.data(), false);
    bool any = false;
    for (int k = 1; k < argc; ++k) {
        if (roles[static_cast<std::size_t>(k)] != WordRole::Option) continue;
        const OptionWord* row = FindOptionWord(argv[static_cast<std::size_t>(k)]);
        const std::string refusal = EachWordRefusal(row, line[static_cast<std::size_t>(k)]);
        if (!refusal.empty()) {
            Refuse(c, refusal);
            return false;
        }
        any = true;
    }
    if (!any) {
        Refuse(c, NoEachWordLine());
        return false;
    }
    Command scanned;
    const ScanResult scan = ScanOptions(argc, argv.data(), scanned);
    c.said.insert(c.said.end(), scanned.said.begin(), scanned.said.end());
    if (!scan.goesOn) return false;
    dev.st = scanned.values;
    dev.words = Joined(words);
    return true;
}

// The address each device is given, for the checks across the session.
std::vector<UnitAddress> UnitAddresses(const std::vector<Device>& devices) {
    std::vector<UnitAddress> units(devices.size());
    for (std::size_t k = 0; k < devices.size(); ++k) {
        const RunState& st = devices[k].st;
        UnitAddress& u = units[k];
        if (st.mode == RunMode::SetIp) {
            u.numbers = 4;
            std::memcpy(u.value, st.ip, 4);
            std::memcpy(u.mask, st.mask, 4);
            std::memcpy(u.router, st.gw, 4);
        } else if (st.mode == RunMode::SetMac) {
            u.numbers = 6;
            std::memcpy(u.value, st.mac, 6);
        }
    }
    return units;
}

// The address a device is given, as typed: "192.168.2.25", "2.0.0.0.0.16".
std::string GivenText(const Device& dev) {
    const bool ip = dev.st.mode == RunMode::SetIp;
    return gateway::DottedText(ip ? dev.st.ip : dev.st.mac, ip ? 4 : 6);
}

// The devices of a plan file, every row checked before anything is sent.
bool PlanDevices(Command& c) {
    const LongOptions& o = c.options;
    const std::string name = o.planPath.substr(0, 80);
    // Read with stdio: the product links no iostreams, which would grow the static programs and
    // set up locales at every start.
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(o.planPath.c_str(), "rb"));
    std::string text;
    bool read = false;
    if (file) {
        text.resize(kMaxPlanBytes + 1);
        text.resize(std::fread(text.data(), 1, text.size(), file.get()));
        read = !std::ferror(file.get());
    }
    if (!read) {
        Refuse(c, "ERROR! --plan " + name + ": the file cannot be read\n");
        return false;
    }
    if (text.size() > kMaxPlanBytes) {
        Refuse(c, "ERROR! --plan " + name + ": the file is larger than 1 MiB\n");
        return false;
    }
    const std::string fault = PlanTextFault(text);
    if (!fault.empty()) {
        Refuse(c, "ERROR! --plan " + name + fault + ": nothing is sent\n");
        return false;
    }
    const std::vector<PlanRow> rows = PlanRows(text);
    if (rows.empty() || rows.size() > kMaxEachCount) {
        Refuse(c, "ERROR! --plan " + name + ": give 1 to " + std::to_string(kMaxEachCount) +
                      " rows, one a device\n");
        return false;
    }
    for (const PlanRow& row : rows) {
        Device dev;
        if (DeviceOfWords(row.words, c, dev)) {
            c.devices.push_back(dev);
            continue;
        }
        // The row's own error line came first; the report names the row.
        const std::string line = "ERROR! --plan " + name + " line " + std::to_string(row.line) +
                                 " does not parse: nothing is sent";
        c.said.push_back({Said::As::ErrorText, line + "\n"});
        return false;
    }
    const AddressFault f = FirstAddressFault(UnitAddresses(c.devices));
    if (f.why.empty()) return true;
    const std::string given = " line " + std::to_string(rows[f.unit].line) + " gives " +
                              GivenText(c.devices[f.unit]) + ", ";
    Refuse(c, "ERROR! --plan " + name + given +
                  (f.repeat ? "as line " + std::to_string(rows[f.same].line) + " does" : f.why) +
                  ": nothing is sent\n");
    return false;
}

// The devices of the command line: one that every gateway gets (`repeat`), or a range of
// addresses that steps from the first one.
bool LineDevices(const Extracted& x, Command& c) {
    const LongOptions& o = c.options;
    std::vector<std::string> words(x.words.begin() + 1, x.words.end() - 1);
    std::string first;
    unsigned step = 0;
    StepKind kind = StepKind::None;
    const OptionWord* stepped = words.empty() ? nullptr : FindOptionWord(words[0].c_str());
    if (stepped != nullptr && stepped->rules.steps && words.size() > 1) {
        kind = SplitStep(words[1], first, step);
        if (kind == StepKind::Bad) {
            Refuse(c, "ERROR! " + words[0] + " " + words[1].substr(0, 40) +
                          ": the step after + is a whole number from 1 to 255\n");
            return false;
        }
        if (kind == StepKind::Step && o.count == 0) {
            Refuse(c, "ERROR! " + words[0] + " " + words[1].substr(0, 40) +
                          ": a step needs --count N, so that the whole range is checked before "
                          "anything is sent\n");
            return false;
        }
    }
    const std::string typed = kind == StepKind::Step ? words[1] : "";
    if (kind == StepKind::Step) words[1] = first;
    Device dev;
    if (!DeviceOfWords(words, c, dev)) return false;
    for (const std::string& note : PassedOverNotes(x, dev.st.mode)) Hint(c, note);
    c.repeat = kind != StepKind::Step;
    if (c.repeat) {
        const AddressFault f = FirstAddressFault(UnitAddresses({dev}));
        if (!f.why.empty()) {
            Refuse(c, "ERROR! --each -setip would give each device " + GivenText(dev) + ", " +
                          f.why + "\n");
            return false;
        }
        c.devices.push_back(dev);
        return true;
    }
    const bool ip = dev.st.mode == RunMode::SetIp;
    std::uint8_t* value = ip ? dev.st.ip : dev.st.mac;
    const int numbers = ip ? 4 : 6;
    const std::string refusal =
        StepRangeRefusal(words[0].c_str(), typed, value, numbers, dev.st.mask, step, o.count);
    if (!refusal.empty()) {
        Refuse(c, refusal);
        return false;
    }
    for (unsigned k = 0; k < o.count; ++k) {
        Device next = dev;
        std::uint8_t* v = ip ? next.st.ip : next.st.mac;
        v[numbers - 1] = static_cast<std::uint8_t>(value[numbers - 1] + k * step);
        words[1] = gateway::DottedText(v, static_cast<std::size_t>(numbers));
        next.words = Joined(words);
        c.devices.push_back(next);
    }
    // A range stays in its network, so it can only begin at the network's address; the
    // router's may lie anywhere in it.
    const AddressFault f = FirstAddressFault(UnitAddresses(c.devices));
    if (f.why.empty()) return true;
    Refuse(c, "ERROR! " + words[0] + " " + typed + " with --count " + std::to_string(o.count) +
                  ": device " + std::to_string(f.unit + 1) + " would get " +
                  GivenText(c.devices[f.unit]) + ", " + f.why + "\n");
    return false;
}

// A session of --each: its devices, from the plan or the command line, then the rules of their
// mode.
void ReadSession(const Extracted& words, Command& c) {
    if (!(c.options.planPath.empty() ? LineDevices(words, c) : PlanDevices(c))) return;
    const OptionWord& row = WordOfMode(c.devices[0].st.mode);
    c.reportName = row.reportName;
    const std::string refusal = WordRulesRefusal(row, c.options);
    if (!refusal.empty()) {
        Refuse(c, refusal);
        return;
    }
    c.kind = RunKind::Session;
}

}  // namespace

Command ReadCommand(int argc, char** argv) {
    Command c;
    Extracted words = ExtractLongOptions(argc, argv);
    c.options = words.options;
    const LongOptions& o = c.options;
    // Asked for help: the usage, or the banner alone as the version line; nothing is sent.
    if (words.help != HelpKind::None) {
        const bool version = words.help == HelpKind::Version;
        c.kind = version ? RunKind::Version : RunKind::Usage;
        c.reportName = version ? "version" : "help";
        return c;
    }
    if (!words.error.empty()) {
        Refuse(c, words.error);
        return c;
    }
    c.reportsDryRun = o.dryRun;
    std::string refusal = EachOnlyRefusal(words.given, o);
    if (refusal.empty()) {
        if (o.each) {
            c.each = true;
            c.reportName = "each";
        } else if (o.list) {
            c.reportName = "list";
        }
        refusal = SessionRefusal(words.given, o, words.Argc() - 1);
    }
    if (!refusal.empty()) {
        Refuse(c, refusal);
        return c;
    }
    if (o.each) {
        ReadSession(words, c);
        return c;
    }
    if (o.list) {
        refusal = WordRulesRefusal(WordOfMode(c.values.mode), o);
        if (!refusal.empty()) {
            Refuse(c, refusal);
            return c;
        }
        c.kind = RunKind::List;
        return c;
    }
    if (words.Argc() <= 1) {
        Refuse(c, "ERROR! Select mode. Use -? flag for help\n");
        return c;
    }
    const ScanResult scan = ScanOptions(words.Argc(), words.Argv(), c);
    const OptionWord& selected = scan.by != nullptr ? *scan.by : WordOfMode(c.values.mode);
    c.reportName = selected.reportName;
    c.password = selected.mode == RunMode::SendPassword && !selected.help;
    if (!scan.goesOn) return c;
    refusal = WordRulesRefusal(WordOfMode(c.values.mode), o);
    if (!refusal.empty()) {
        Refuse(c, refusal);
        return c;
    }
    if (c.values.mode == RunMode::SendPassword) {
        c.kind = RunKind::Password;
        return c;
    }
    c.kind = RunKind::Gateway;
    c.passedOver = PassedOverNotes(words, c.values.mode);
    return c;
}

}  // namespace app
