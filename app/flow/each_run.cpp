#include "app/flow/each_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/cli/scan.h"
#include "app/flow/discovery.h"
#include "app/flow/dry_run.h"
#include "app/flow/reach.h"
#include "app/output/report.h"
#include "gateway/udps.h"
#include "json/writer.h"
#include "platform/platform.h"

namespace app {

namespace {

using gateway::GatewayRequest;
using Clock = std::chrono::steady_clock;

constexpr unsigned kCyclePauseMs = 20;

void Say(const std::string& text) { app::Say(text.c_str()); }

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
int DryRun(std::vector<Device>& devices, bool repeat, RunReport& report, JsonOutput& json) {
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
    Session(std::vector<Device>& d, bool r, const LongOptions& opts, RunReport& rep, JsonOutput& j)
        : devices(d), repeat(r), o(opts), report(rep), json(j) {}

    int Run() {
        if (!StartSession(o, report)) return -1;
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
            SayError(report, ErrorCode::NoGateway, NoGatewayLine(o).c_str());
            return -1;
        }
        std::string closing = std::to_string(done) + (done == 1 ? " device" : " devices") + " done";
        if (std::strcmp(report.ended, "timeout") == 0) {
            closing += "; no new gateway answered within " + o.timeoutText + " s";
        }
        Say(closing + "\n");
        report.sent = failed == 0;
        if (failed == 0) return 0;
        SayError(report, ErrorCode::Send,
                 ("ERROR! " + std::to_string(failed) + " of " + std::to_string(done) +
                  " devices did not get their command\n")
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
        report.done = done;
    }

    std::vector<Device>& devices;
    const bool repeat;
    const LongOptions& o;
    RunReport& report;
    JsonOutput& json;
    std::uint8_t discovery[GatewayRequest::kSize] = {};
    std::unordered_map<std::string, Heard> heard;
    std::size_t done = 0;
    std::size_t failed = 0;
    SessionCycle cycle;
};

}  // namespace

int RunEach(Command& c, RunReport& report, JsonOutput& json) {
    if (!CheckInterfaces(c.options, report)) return -1;
    if (c.options.dryRun) return DryRun(c.devices, c.repeat, report, json);
    return Session(c.devices, c.repeat, c.options, report, json).Run();
}

}  // namespace app
