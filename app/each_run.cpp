#include "app/each_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/discovery.h"
#include "app/dry_run.h"
#include "app/each_devices.h"
#include "app/input_hints.h"
#include "app/options.h"
#include "app/reach.h"
#include "app/report.h"
#include "app/words.h"
#include "gateway/udps.h"
#include "json/writer.h"
#include "platform/platform.h"

namespace app {

namespace {

using gateway::GatewayRequest;
using Clock = std::chrono::steady_clock;

constexpr unsigned kCyclePauseMs = 20;

void Say(const std::string& text) { app::Say(text.c_str()); }

void Refuse(const std::string& line) { SayError(ErrorCode::Usage, line.c_str()); }

bool TakesEach(RunMode mode) {
    return mode == RunMode::SetIp || mode == RunMode::SetMac || mode == RunMode::SetCan ||
           mode == RunMode::SetMotors;
}

// What one device of the session is sent: its words, as one run would take them, and the run
// state the scan made of them.
struct Device {
    std::string words;
    RunState st;
};

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

// Scans `words` (without the program's name) as one run's command line into `dev`; false after
// the printed line that refuses them. Only the option words of a session may stand among them,
// so that no word of a row can start another run (a "-sendpswd" after a motor list).
bool DeviceOfWords(const std::vector<std::string>& words, const LongOptions& o, Device& dev) {
    std::vector<std::string> line = {"vendrel"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : line) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(line.size());
    for (const std::string& w : words) {
        if (IsOwnWordLike(w.c_str())) {
            Refuse("ERROR! " + w.substr(0, 40) +
                   " is a word of this program, not one of a device's words\n");
            return false;
        }
    }
    const std::vector<WordRole> roles = ClassifyWords(argc, argv.data(), false);
    bool any = false;
    for (int k = 1; k < argc; ++k) {
        if (roles[static_cast<std::size_t>(k)] != WordRole::Option) continue;
        const OptionWord* row = FindOptionWord(argv[static_cast<std::size_t>(k)]);
        if (row == nullptr || row->help || !TakesEach(row->mode)) {
            Refuse("ERROR! --each takes -setip, -setmac, -setcan or -setmot, not " +
                   line[static_cast<std::size_t>(k)] + "\n");
            return false;
        }
        any = true;
    }
    if (!any) {
        Refuse("ERROR! --each needs -setip, -setmac, -setcan or -setmot, or --plan FILE\n");
        return false;
    }
    dev.st = RunState{};
    dev.st.longs = &o;
    const ScanResult scan = ScanOptions(argc, argv.data(), dev.st);
    if (!scan.discover) return false;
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
bool PlanDevices(const LongOptions& o, std::vector<Device>& devices) {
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
        Refuse("ERROR! --plan " + name + ": the file cannot be read\n");
        return false;
    }
    if (text.size() > kMaxPlanBytes) {
        Refuse("ERROR! --plan " + name + ": the file is larger than 1 MiB\n");
        return false;
    }
    const std::string fault = PlanTextFault(text);
    if (!fault.empty()) {
        Refuse("ERROR! --plan " + name + fault + ": nothing is sent\n");
        return false;
    }
    const std::vector<PlanRow> rows = PlanRows(text);
    if (rows.empty() || rows.size() > kMaxEachCount) {
        Refuse("ERROR! --plan " + name + ": give 1 to " + std::to_string(kMaxEachCount) +
               " rows, one a device\n");
        return false;
    }
    for (const PlanRow& row : rows) {
        Device dev;
        if (DeviceOfWords(row.words, o, dev)) {
            devices.push_back(dev);
            continue;
        }
        // The row's own error line came first; the report names the row.
        const std::string line = "ERROR! --plan " + name + " line " + std::to_string(row.line) +
                                 " does not parse: nothing is sent";
        Say(line + "\n");
        Report().error = line;
        return false;
    }
    const AddressFault f = FirstAddressFault(UnitAddresses(devices));
    if (f.why.empty()) return true;
    const std::string given = " line " + std::to_string(rows[f.unit].line) + " gives " +
                              GivenText(devices[f.unit]) + ", ";
    Refuse("ERROR! --plan " + name + given +
           (f.repeat ? "as line " + std::to_string(rows[f.same].line) + " does" : f.why) +
           ": nothing is sent\n");
    return false;
}

// The devices of the command line: one that every gateway gets (`repeat`), or a range of
// addresses that steps from the first one.
bool LineDevices(Extracted& x, const LongOptions& o, std::vector<Device>& devices, bool& repeat) {
    std::vector<std::string> words(x.words.begin() + 1, x.words.end() - 1);
    std::string first;
    unsigned step = 0;
    StepKind kind = StepKind::None;
    const bool addressFirst = !words.empty() && (words[0] == "-setip" || words[0] == "-setmac");
    if (addressFirst && words.size() > 1) {
        kind = SplitStep(words[1], first, step);
        if (kind == StepKind::Bad) {
            Refuse("ERROR! " + words[0] + " " + words[1].substr(0, 40) +
                   ": the step after + is a whole number from 1 to 255\n");
            return false;
        }
        if (kind == StepKind::Step && o.count == 0) {
            Refuse("ERROR! " + words[0] + " " + words[1].substr(0, 40) +
                   ": a step needs --count N, so that the whole range is checked before "
                   "anything is sent\n");
            return false;
        }
    }
    const std::string typed = kind == StepKind::Step ? words[1] : "";
    if (kind == StepKind::Step) words[1] = first;
    Device dev;
    if (!DeviceOfWords(words, o, dev)) return false;
    WarnPassedOver(x, dev.st.mode);
    repeat = kind != StepKind::Step;
    if (repeat) {
        const AddressFault f = FirstAddressFault(UnitAddresses({dev}));
        if (!f.why.empty()) {
            Refuse("ERROR! --each -setip would give each device " + GivenText(dev) + ", " + f.why +
                   "\n");
            return false;
        }
        devices.push_back(dev);
        return true;
    }
    const bool ip = dev.st.mode == RunMode::SetIp;
    std::uint8_t* value = ip ? dev.st.ip : dev.st.mac;
    const int numbers = ip ? 4 : 6;
    const std::string refusal =
        StepRangeRefusal(words[0].c_str(), typed, value, numbers, dev.st.mask, step, o.count);
    if (!refusal.empty()) {
        Refuse(refusal);
        return false;
    }
    for (unsigned k = 0; k < o.count; ++k) {
        Device next = dev;
        std::uint8_t* v = ip ? next.st.ip : next.st.mac;
        v[numbers - 1] = static_cast<std::uint8_t>(value[numbers - 1] + k * step);
        words[1] = gateway::DottedText(v, static_cast<std::size_t>(numbers));
        next.words = Joined(words);
        devices.push_back(next);
    }
    // A range stays in its network, so it can only begin at the network's address; the
    // router's may lie anywhere in it.
    const AddressFault f = FirstAddressFault(UnitAddresses(devices));
    if (f.why.empty()) return true;
    Refuse("ERROR! " + words[0] + " " + typed + " with --count " + std::to_string(o.count) +
           ": device " + std::to_string(f.unit + 1) + " would get " + GivenText(devices[f.unit]) +
           ", " + f.why + "\n");
    return false;
}

// One device done, as a JSON line.
//   `failure`: the line of a failed send, or "".
std::string DeviceJson(std::size_t number, const std::string& address, const std::string& from,
                       const std::string& interface, const Device& dev, bool sent, bool dryRun,
                       const std::string& failure = "") {
    const bool failed = !sent && !dryRun;
    jsonout::Writer j;
    j.Object()
        .Int("device", number)
        .StrOrNull("gateway", !address.empty(), address)
        .StrOrNull("from", !from.empty(), from)
        .StrOrNull("interface", !address.empty(), interface)
        .Str("words", dev.words)
        .Str("request", gateway::HexText(dev.st.msg, sizeof dev.st.msg))
        .Bool("sent", sent)
        .Bool("dry_run", dryRun)
        .StrOrNull("error", failed, failure.empty() ? "the command could not be sent" : failure)
        .StrOrNull("error_code", failed, ErrorCodeName(ErrorCode::Send));
    return j.End().Line();
}

// A dry run of the session: the datagrams of each device, and nothing sent.
int DryRun(std::vector<Device>& devices, bool repeat, JsonOutput& json) {
    RunReport& report = Report();
    for (std::size_t k = 0; k < devices.size(); ++k) {
        Device& dev = devices[k];
        Say("Device " + std::to_string(k + 1) + (repeat ? " and every next one" : "") + ": " +
            dev.words + "\n");
        Say(DryRunText(dev.st));
        json.Line(DeviceJson(k + 1, "", "", "", dev, false, true));
    }
    report.ended = "dry-run";
    return 0;
}

// What the session knows of one gateway address on one interface: one address on two links
// is two devices.
struct Heard {
    long replies = 0;  // the counted replies naming it so far
    Clock::time_point last{};
    bool done = false;      // acted on, and not silent since
    bool assigned = false;  // an address this session gave a device: that device, never a next one
};

class Session {
  public:
    Session(std::vector<Device>& d, bool r, const LongOptions& opts, JsonOutput& j)
        : devices(d), repeat(r), o(opts), json(j) {}

    int Run() {
        RunReport& report = Report();
        if (!StartSession(o)) return -1;
        Discovery();
        auto since = Clock::now();
        const auto bound = std::chrono::milliseconds(o.timeoutMs);
        for (;;) {
            platform::SleepMs(kCyclePauseMs);
            cycle.Broadcast(discovery, o);
            const auto now = Clock::now();
            if (Next(now)) {
                if ((o.count != 0 && done >= o.count) || (!repeat && done >= devices.size())) {
                    report.ended = o.count != 0 && done >= o.count ? "count" : "plan";
                    break;
                }
                Say("Please reboot the next device (" + std::to_string(done) + " done)\n");
                Discovery();
                since = now;
            }
            if (o.timeoutMs > 0 && now - since >= bound) {
                report.ended = "timeout";
                break;
            }
        }
        EndSession(report);
        report.done = done;
        if (done == 0) {
            SayError(ErrorCode::NoGateway, NoGatewayLine(o).c_str());
            return -1;
        }
        std::string closing = std::to_string(done) + (done == 1 ? " device" : " devices") + " done";
        if (std::strcmp(report.ended, "timeout") == 0) {
            closing += "; no new gateway answered within " + o.timeoutText + " s";
        }
        Say(closing + "\n");
        report.sent = failed == 0;
        if (failed == 0) return 0;
        SayError(ErrorCode::Send, ("ERROR! " + std::to_string(failed) + " of " +
                                   std::to_string(done) + " devices did not get their command\n")
                                      .c_str());
        return -1;
    }

  private:
    Device& Current() { return devices[repeat ? 0 : done]; }

    // The discovery request while the session waits for the next device: its request with the
    // boot-load command byte, as the single run broadcasts it.
    void Discovery() {
        std::memcpy(discovery, Current().st.msg, sizeof discovery);
        discovery[GatewayRequest::kCommand] = gateway::CmdBootload;
    }

    // The key of what the session heard of `address` on the interface `arrivedOn`.
    static std::string Key(const std::string& address, unsigned arrivedOn) {
        return address + " " + std::to_string(arrivedOn);
    }

    // Takes note of the replies since the last cycle and acts on the first gateway address,
    // on an interface, that is new there, or done and silent for kEachQuietMs since; true when
    // one was done.
    bool Next(Clock::time_point now) {
        const gateway::Sighting* chosen = nullptr;
        unsigned chosenOn = 0;
        const std::vector<gateway::Sighting> seen = Finder().Seen().Snapshot();
        for (const gateway::Sighting& s : seen) {
            // Each interface the address was heard on, in the order first heard.
            std::vector<unsigned> links;
            for (const gateway::Sender& k : s.senders) {
                if (k.counts && std::find(links.begin(), links.end(), k.arrivedOn) == links.end())
                    links.push_back(k.arrivedOn);
            }
            for (const unsigned on : links) {
                long replies = 0;
                for (const gateway::Sender& k : s.senders)
                    replies += k.counts && k.arrivedOn == on ? k.replies : 0;
                Heard& h = heard[Key(s.address, on)];
                if (replies > h.replies) {
                    if (h.done && !h.assigned &&
                        now - h.last >= std::chrono::milliseconds(kEachQuietMs))
                        h.done = false;
                    h.replies = replies;
                    h.last = now;
                }
                if (!h.done && chosen == nullptr) {
                    chosen = &s;
                    chosenOn = on;
                }
            }
        }
        if (chosen == nullptr) return false;
        Act(*chosen, chosenOn);
        return true;
    }

    void Act(const gateway::Sighting& s, unsigned on) {
        const gateway::Sender* by = nullptr;
        for (const gateway::Sender& k : s.senders) {
            if (k.counts && k.arrivedOn == on) by = &k;  // the latest host heard naming it there
        }
        Device& dev = Current();
        const std::string address = s.address;
        const std::string from = gateway::AddressText(by->from);
        char name[64];
        platform::InterfaceName(by->arrivedOn, name);
        const std::string interface = *name != '\0' ? name : "?";
        ComposeCommand(dev.st);
        SayIfSentByRouting(s.address, by->arrivedOn);
        Finder().SendRequest(s.address, dev.st.msg, by->arrivedOn);
        const bool sent = Finder().LastSendWentOut();
        heard[Key(address, on)].done = true;
        if (dev.st.mode == RunMode::SetIp) {
            // The device answers with its new address on the same link.
            Heard& given = heard[Key(gateway::DottedText(dev.st.ip, 4), on)];
            given.done = given.assigned = true;
        }
        ++done;
        if (!sent) ++failed;
        Say("device " + std::to_string(done) + ": " + address + " from " + from + " on " +
            interface + ": " + dev.words + ": " + (sent ? "sent" : "not sent: the send failed") +
            "\n");
        const std::string failure = sent ? "" : Finder().LastSendFailure();
        json.Line(DeviceJson(done, address, from, interface, dev, sent, false, failure));
        // An interrupted session's report counts what was done.
        Report().done = done;
    }

    std::vector<Device>& devices;
    const bool repeat;
    const LongOptions& o;
    JsonOutput& json;
    std::uint8_t discovery[GatewayRequest::kSize] = {};
    std::unordered_map<std::string, Heard> heard;
    std::size_t done = 0;
    std::size_t failed = 0;
    SessionCycle cycle;
};

}  // namespace

int RunEach(Extracted& words, JsonOutput& json) {
    const LongOptions& o = words.options;
    RunReport& report = Report();
    report.each = true;
    report.mode = "each";
    if (o.list || o.hasTarget) {
        Refuse(o.list ? "ERROR! --each and --list are sessions of their own: give one\n"
                      : "ERROR! --each acts on each next gateway that answers: not with "
                        "--target\n");
        return -1;
    }
    std::vector<Device> devices;
    bool repeat = false;
    if (!o.planPath.empty()) {
        if (words.Argc() > 1) {
            Refuse("ERROR! --plan gives each device its words: give no option word beside it\n");
            return -1;
        }
        if (!PlanDevices(o, devices)) return -1;
    } else if (!LineDevices(words, o, devices, repeat)) {
        return -1;
    }
    report.mode = WordOfMode(devices[0].st.mode).reportName;
    if (!CheckChoice(devices[0].st.mode, o)) return -1;
    if (o.dryRun) return DryRun(devices, repeat, json);
    return Session(devices, repeat, o, json).Run();
}

}  // namespace app
