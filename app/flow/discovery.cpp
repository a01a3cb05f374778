#include "app/flow/discovery.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/cli/words.h"
#include "app/flow/dry_run.h"
#include "app/flow/sockets.h"
#include "app/output/interruption.h"
#include "app/output/report.h"
#include "app/output/status_line.h"
#include "platform/platform.h"

namespace app {
namespace {

using gateway::GatewayRequest;

constexpr unsigned kCyclePauseMs = 20;

// The run's one finder. It lives until the process ends; its destructor, run at exit, wakes and
// joins the listener.
std::unique_ptr<gateway::UDPs> gatewayFinder;

const char* const kDiscoveryLine =
    "Try to switch CAN-Ethernet switchers to bootload mode... \nPlease reboot device\n";

// What the finder counts and where it broadcasts: --target and --interface.
gateway::FinderChoice Choice(const LongOptions& o) {
    gateway::FinderChoice c;
    c.hasTarget = o.hasTarget;
    c.target = o.target;
    c.interfaces = o.interfaces;
    return c;
}

}  // namespace

std::string NoGatewayLine(const LongOptions& o) {
    std::string who = o.hasTarget ? "Gateway " + o.targetText + " did not answer"
                                  : std::string("No gateway answered");
    return "ERROR! " + who + " within " + o.timeoutText +
           " s: check that the device was rebooted, that its network cable is plugged in, and "
           "that the firewall lets replies in on UDP port 50027\n";
}

namespace {

// Once a run, on standard error, when the host lists more interfaces than the broadcasts
// leave through.
void SayInterfacesCut(const gateway::UDPs& finder, bool& said) {
    const int listed = finder.LastListedPastBound();
    if (said || listed == 0) return;
    said = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "vendrel: this host lists %d interfaces that can broadcast; the requests leave "
                  "through the first %zu of them\n",
                  listed, platform::kMaxInterfaces);
    Notice(line);
}

// The names of interfaces by their indices, as the finder knows them.
class InterfaceNames {
  public:
    explicit InterfaceNames(const gateway::UDPs& f) : finder(f) {}
    const std::string& Of(unsigned index) {
        auto at = names.find(index);
        if (at != names.end()) return at->second;
        return names.emplace(index, finder.InterfaceNameOf(index)).first->second;
    }

  private:
    const gateway::UDPs& finder;
    std::unordered_map<unsigned, std::string> names;
};

SenderSeen Seen(const gateway::Sender& k, InterfaceNames& names) {
    SenderSeen s;
    s.from = gateway::AddressText(k.from);
    s.interface = names.Of(k.arrivedOn);
    s.firstMs = k.firstMs;
    s.replies = k.replies;
    if (k.hasMac) s.mac = gateway::ColonHexText(k.mac, sizeof k.mac);
    return s;
}

// True when the replies naming `g`'s address came in on more than one interface.
bool OnSeveralLinks(const GatewaySeen& g) {
    for (const SenderSeen& k : g.senders) {
        if (k.interface != g.senders[0].interface) return true;
    }
    return false;
}

// The hosts that sent replies naming `g`'s address, each once, comma-separated; each with the
// interface it was heard on when they came in on more than one.
std::string Hosts(const GatewaySeen& g) {
    const bool links = OnSeveralLinks(g);
    std::vector<std::string> hosts;
    for (const SenderSeen& k : g.senders) {
        const std::string host = links ? k.from + " on " + k.interface : k.from;
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    std::string text;
    for (const std::string& h : hosts) text += (text.empty() ? "" : ", ") + h;
    return g.sendersCut ? text + " and more" : text;
}

// How many gateways `g` stands for: one on each interface its address was heard on.
std::size_t OnLinks(const GatewaySeen& g) {
    std::vector<std::string> links;
    for (const SenderSeen& k : g.senders) {
        if (std::find(links.begin(), links.end(), k.interface) == links.end())
            links.push_back(k.interface);
    }
    return links.empty() ? 1 : links.size();
}

// The chosen interfaces as the user named them, for a line about a passed-over reply.
std::string Chosen(const LongOptions& o) {
    std::string text;
    for (const std::string& w : o.interfaces) text += (text.empty() ? "" : ", ") + w.substr(0, 40);
    return text;
}

// The gateways the finder has seen, with the interface names looked up. The one the run acts
// on, the command out of the interface `actedOn` (0: none yet), names the host heard there.
void CollectGateways(const gateway::UDPs& finder, RunReport& report, unsigned actedOn = 0) {
    report.gateways.clear();
    InterfaceNames names(finder);
    for (const gateway::Sighting& s : finder.Seen().Snapshot()) {
        GatewaySeen g;
        g.address = s.address;
        for (const gateway::Sender& k : s.senders) g.senders.push_back(Seen(k, names));
        if (!g.senders.empty()) {
            std::size_t by = 0;  // the first host heard, or the latest the command went to
            if (actedOn != 0 && g.address == report.gateway) {
                for (std::size_t i = 0; i < s.senders.size(); ++i) {
                    if (s.senders[i].counts && s.senders[i].arrivedOn == actedOn) by = i;
                }
            }
            g.from = g.senders[by].from;
            g.interface = g.senders[by].interface;
            g.mac = g.senders[by].mac;
        }
        g.firstMs = s.firstMs;
        g.replies = s.replies;
        g.hosts = s.hosts;
        g.sendersCut = s.sendersCut;
        report.gateways.push_back(std::move(g));
    }
    report.gatewaysLeftOut = finder.Seen().NotKept(&report.leftOutAtLeast);
}

// Names once on standard error each address seen that is not the --target, and each host whose
// replies arrived on an interface that --interface did not choose; `named` counts the senders
// already looked at.
void NameOthers(const gateway::UDPs& finder, const LongOptions& o, std::size_t& named) {
    if (!o.hasTarget && o.interfaces.empty()) return;
    const std::vector<gateway::NewSender> heard = finder.Seen().Since(named);
    if (heard.empty()) return;
    InterfaceNames names(finder);
    for (const gateway::NewSender& n : heard) {
        if (n.sender.counts) continue;
        if (o.hasTarget && o.targetText != n.address) {
            // Once an address, whoever else names it.
            if (n.number != 1) continue;
            Notice(std::string("vendrel: passed over gateway ") + n.address +
                   ": it is not the --target " + o.targetText + "\n");
            continue;
        }
        const std::string& on = names.Of(n.sender.arrivedOn);
        const std::string line = std::string("vendrel: passed over gateway ") + n.address +
                                 " from " + gateway::AddressText(n.sender.from) +
                                 ": its reply arrived on " +
                                 (on.empty() ? std::string("another interface") : on) +
                                 ", not on --interface " + Chosen(o) + "\n";
        Notice(line);
    }
}

// With more than one gateway seen, or one address that more than one host claims: one line on
// standard error naming the first few (with every host of a claimed address), how many more,
// and the one acted on.
void SayGatewaysSeen(const RunReport& report, RunMode mode) {
    bool clash = false;
    std::size_t total = report.gatewaysLeftOut;
    for (const GatewaySeen& g : report.gateways) {
        clash = clash || g.hosts > 1;
        total += OnLinks(g);
    }
    if (total < 2 && !clash) return;
    // One line still, however many answered: the first few by name, then how many more.
    constexpr std::size_t kNamed = 8;
    std::string names;
    for (std::size_t i = 0; i < report.gateways.size() && i < kNamed; ++i) {
        const GatewaySeen& g = report.gateways[i];
        names += (names.empty() ? "" : ", ") + g.address;
        if (g.hosts > 1) {
            names += " (from " + std::to_string(g.hosts) + " hosts: " + Hosts(g) + ")";
        }
    }
    if (total > kNamed) {
        names += " and " + std::string(report.leftOutAtLeast ? "at least " : "") +
                 std::to_string(total - std::min(kNamed, report.gateways.size())) + " more";
    }
    const std::string answered =
        std::string("vendrel: ") + (report.leftOutAtLeast ? "at least " : "") +
        std::to_string(total) + (total == 1 ? " gateway" : " gateways") + " answered: " + names;
    if (mode == RunMode::Reset) {
        Notice(answered + "; the reset broadcast reaches each of them\n");
    } else {
        std::string acted = report.gateway;
        for (const GatewaySeen& g : report.gateways) {
            if (g.address == report.gateway && OnSeveralLinks(g)) acted += " on " + g.interface;
            if (g.address == report.gateway && g.hosts > 1) {
                acted += ", which " + std::to_string(g.hosts) +
                         " hosts claim: the command reaches one of them; reboot them one at a "
                         "time";
            }
        }
        Notice(answered + "; this run acts on " + acted + "\n");
    }
}

// When more addresses answered than the record keeps: one line on standard error, how many.
void SayLeftOut(const RunReport& report) {
    if (report.gatewaysLeftOut == 0) return;
    char line[200];
    std::snprintf(line, sizeof line,
                  "vendrel: %s%zu more gateway addresses answered than the %zu this run keeps a "
                  "record of; they are counted only\n",
                  report.leftOutAtLeast ? "at least " : "", report.gatewaysLeftOut,
                  gateway::Sightings::kMaxAddresses);
    Notice(line);
}

// The lines of --list: one for each host the moment its first reply that counts is seen, then
// a closing count. A run that ends early prints Closing() too.
class ListLines {
  public:
    // The lines of the hosts heard since the last call.
    std::string NewLines(const gateway::UDPs& finder);
    // The closing count, with the `notKept` addresses that answered past the record (at least
    // so many with `atLeast`); "" when nothing was listed.
    std::string Closing(std::size_t notKept, bool atLeast) const;
    std::size_t Listed() const { return listed.size(); }

  private:
    std::size_t cursor = 0;
    // The addresses with a line, on each interface: one address on two links is two gateways.
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string> clashes;  // the addresses more than one host named
};

std::string ListLines::NewLines(const gateway::UDPs& finder) {
    std::string text;
    InterfaceNames names(finder);
    for (const gateway::NewSender& n : finder.Seen().Since(cursor)) {
        if (!n.sender.counts) continue;
        // A host heard on one more interface gets a line of its own too: it says where.
        listed.insert(std::string(n.address) + " " + std::to_string(n.sender.arrivedOn));
        const bool first = n.sender.from == n.firstFrom && n.sender.arrivedOn == n.firstArrivedOn;
        if (!first) clashes.insert(n.address);
        const SenderSeen s = Seen(n.sender, names);
        text += GatewayLine(n.address, s, gateway::AddressText(n.firstFrom),
                            names.Of(n.firstArrivedOn));
    }
    return text;
}

std::string ListLines::Closing(std::size_t notKept, bool atLeast) const {
    if (listed.empty()) return "";
    return ListClosingLine(listed.size() + notKept, clashes.size(), atLeast && notKept > 0);
}

// While the run waits for a gateway, one status line says for how long, how many requests went
// out, and on how many interfaces; it is rewritten about once a second and cleared before the
// completion.
class WaitStatus {
  public:
    WaitStatus() : start(Clock::now()), next(start) {}

    // `names`, when not empty, are the interfaces chosen with --interface; `found`, when not
    // negative, the gateways a list has found.
    void Update(long requests, int interfaces, const std::string& names, long found) {
        const auto now = Clock::now();
        if (now < next) return;
        next += std::chrono::seconds(1);
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
        char where[48];
        if (!names.empty()) {
            std::snprintf(where, sizeof where, "on %.44s", names.c_str());
        } else if (interfaces > 0) {
            std::snprintf(where, sizeof where, "on %d interface%s", interfaces,
                          interfaces == 1 ? "" : "s");
        } else {
            std::snprintf(where, sizeof where, "by the default route");
        }
        char line[160];
        const int len =
            std::snprintf(line, sizeof line, "Waiting for a gateway: %lld s, %ld requests sent %s",
                          seconds, requests, where);
        if (found >= 0) {
            std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len),
                          ", %ld gateway%s found", found, found == 1 ? "" : "s");
        }
        Status().Show(line);
    }

    ~WaitStatus() { Status().Clear(); }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start, next;
};

// Broadcasts the discovery requests every cycle until a gateway has answered, or with
// `wholeTime` until the bound of --timeout. False when the bound passed with no reply counted.
// With `list`, each gateway's line is printed the moment it is first seen.
bool WaitForGateway(RunState& st, const LongOptions& o, RunReport& report, bool wholeTime,
                    ListLines* list = nullptr) {
    std::uint8_t* msg = st.msg;
    WaitStatus status;
    long requests = 0;
    std::size_t named = 0;
    bool saidCut = false;
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(o.timeoutMs);
    const OptionWord& row = WordOfMode(st.mode);
    // The report an interruption leaves is renewed when a gateway is first seen, and twice a
    // second for the counts of replies.
    const bool keep = ReportIsKept();
    std::size_t kept = 0;
    auto nextKeep = start;
    for (;;) {
        platform::SleepMs(kCyclePauseMs);
        msg[GatewayRequest::kCommand] = gateway::CmdBootload;
        gatewayFinder->SendBroadcastRequest(msg);
        ++requests;
        if (row.sends == Sends::EveryCycle) {
            msg[GatewayRequest::kCommand] = row.command;
            gatewayFinder->SendBroadcastRequest(msg);
            ++requests;
            if (!report.sent) {
                report.hasRequest = true;
                std::memcpy(report.request, msg, sizeof report.request);
                report.sent = gatewayFinder->LastSendWentOut();
                if (report.sent) nextKeep = start;
            }
        }
        SayInterfacesCut(*gatewayFinder, saidCut);
        // The count is read first: every address noted before the counted reply is named.
        const bool answered = gatewayFinder->GetReplyCount() != 0;
        NameOthers(*gatewayFinder, o, named);
        if (list != nullptr) {
            const std::string lines = list->NewLines(*gatewayFinder);
            if (!lines.empty()) Status().Note(stdout, lines.c_str());
        }
        const std::size_t seen = gatewayFinder->Seen().Count();
        if (keep && (seen != kept || std::chrono::steady_clock::now() >= nextKeep)) {
            kept = seen;
            nextKeep = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            CollectGateways(*gatewayFinder, report);
            KeepInterruptionReady(report);
        }
        if (answered && !wholeTime) return true;
        if (o.timeoutMs > 0 && std::chrono::steady_clock::now() - start >= bound) return answered;
        status.Update(requests, gatewayFinder->LastInterfaceCount(),
                      o.interfaces.empty() ? "" : gatewayFinder->LastInterfaceNames(),
                      list != nullptr ? static_cast<long>(list->Listed()) : -1);
    }
}

// Creates the run's finder; false after the line of a finder that cannot listen.
bool StartFinder(const LongOptions& o, RunReport& report) {
    gatewayFinder = std::make_unique<gateway::UDPs>(gateway::FinderEndpoints{}, Choice(o));
    gatewayFinder->SetLineWriter([](const char* line) { Status().Note(stdout, line); });
    if (gatewayFinder->IsListening()) return true;
    // A finder that cannot listen never sees a reply: waiting would never end. Its line stays
    // as printed, without the line end that it has none of.
    using Step = gateway::UDPs::SetupStep;
    const Step step = gatewayFinder->FailedStep();
    KeepError(report,
              step == Step::Bind     ? ErrorCode::Bind
              : step == Step::Thread ? ErrorCode::Thread
                                     : ErrorCode::Socket,
              gatewayFinder->SetupFailure());
    return false;
}

}  // namespace

bool CheckInterfaces(const LongOptions& o, RunReport& report) {
    if (o.interfaces.empty()) return true;
    std::vector<platform::Interface> found;
    const int listed = platform::ListBroadcastInterfaces(found);
    if (listed < 0) {
        SayError(report, ErrorCode::Interface,
                 "ERROR! --interface: the interfaces of this host cannot be listed\n");
        return false;
    }
    for (const std::string& word : o.interfaces) {
        bool named = false;
        for (const platform::Interface& f : found)
            named = named || gateway::NamesInterface(f, word);
        if (named) continue;
        // One line still, however many the host has.
        constexpr std::size_t kNamed = 16;
        std::string names;
        for (std::size_t i = 0; i < found.size() && i < kNamed; ++i) {
            names += std::string(i == 0 ? " " : ", ") + found[i].name + " (" +
                     gateway::AddressText(found[i].address) + ")";
        }
        if (found.size() > kNamed)
            names += " and " + std::to_string(found.size() - kNamed) + " more";
        std::string line = "ERROR! --interface " + word.substr(0, 40);
        if (static_cast<std::size_t>(listed) > found.size()) {
            // It may well be up and able to broadcast past the bound: the bound is the reason.
            line += ": none of the first " + std::to_string(found.size()) +
                    " interfaces that can broadcast has that name or address, and only those are "
                    "looked at (this host lists " +
                    std::to_string(listed) + "):" + names;
        } else {
            line += ": no interface of that name or address is up and can broadcast; " +
                    (found.empty() ? std::string("none can") : "those that can:" + names);
        }
        SayError(report, ErrorCode::Interface, (line + "\n").c_str());
        return false;
    }
    return true;
}

gateway::UDPs& Finder() { return *gatewayFinder; }

bool StartSession(const LongOptions& o, RunReport& report) {
    Say(kDiscoveryLine);
    return StartSockets(report) && StartFinder(o, report);
}

void SessionCycle::Broadcast(const std::uint8_t* msg, const LongOptions& o) {
    gatewayFinder->SendBroadcastRequest(msg);
    SayInterfacesCut(*gatewayFinder, saidCut);
    NameOthers(*gatewayFinder, o, named);
}

void EndSession(RunReport& report) {
    CollectGateways(*gatewayFinder, report);
    platform::CleanupSocketLibrary();
    SayLeftOut(report);
}

bool Discover(RunState& st, const LongOptions& o, RunReport& report,
              char (&address)[gateway::kAddressTextSize], unsigned& arrivedOn) {
    Say(kDiscoveryLine);
    if (!StartSockets(report)) return false;
    if (!StartFinder(o, report)) return false;
    if (!WaitForGateway(st, o, report, false)) {
        CollectGateways(*gatewayFinder, report);
        SayLeftOut(report);
        SayError(report, ErrorCode::NoGateway, NoGatewayLine(o).c_str());
        return false;
    }
    // One copy of the address serves the printed line and the destination alike, so a second
    // gateway answering meanwhile cannot make the run report one device and configure another.
    gatewayFinder->GetGatewayIp(address, &arrivedOn);
    report.gateway = address;
    CollectGateways(*gatewayFinder, report, arrivedOn);
    SayGatewaysSeen(report, st.mode);
    SayLeftOut(report);
    KeepInterruptionReady(report);
    return true;
}

int RunList(Command& c, RunReport& report) {
    RunState& st = c.values;
    const LongOptions& given = c.options;
    if (!CheckInterfaces(given, report)) return -1;
    if (given.dryRun) {
        Say(DryRunText(st).c_str());
        return 0;
    }
    LongOptions o = given;
    if (o.timeoutMs == 0) {
        o.timeoutMs = kListTimeoutMs;
        o.timeoutText = std::to_string(kListTimeoutMs / 1000);
    }
    Say(kDiscoveryLine);
    if (!StartSockets(report)) return -1;
    if (!StartFinder(o, report)) return -1;
    ListLines list;
    WaitForGateway(st, o, report, true, &list);
    // The replies of the last cycle, seen after the bound.
    Say(list.NewLines(*gatewayFinder).c_str());
    CollectGateways(*gatewayFinder, report);
    platform::CleanupSocketLibrary();
    Say(list.Closing(report.gatewaysLeftOut, report.leftOutAtLeast).c_str());
    SayLeftOut(report);
    if (list.Listed() == 0) {
        SayError(report, ErrorCode::NoGateway, NoGatewayLine(o).c_str());
        return -1;
    }
    // The list is what the run is for: one that reached nobody has failed, as --json's does.
    if (!o.json && !SaidAll()) {
        std::fputs("ERROR! The list could not be written to standard output\n", stderr);
        std::fflush(stderr);
        return -1;
    }
    return 0;
}

}  // namespace app
