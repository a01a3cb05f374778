/*
 * Checks the user's choice of gateway and interfaces, and words what the run tells about
 * passed-over words, missing answers and the gateways heard. CheckChoice and WarnPassedOver work
 * from the command line alone, before discovery starts. The later functions read the finder's
 * sightings: CollectGateways copies them into the report, from which SayGatewaysSeen and
 * SayLeftOut print, while NameOthers and ListLines fetch only what is new since their last
 * position. Callers keep those positions and the once-only flag between calls, or lines would be
 * repeated.
 */
#include "app/run_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/words.h"
#include "platform/platform.h"

namespace app {

JsonOutput::JsonOutput(bool o) : on(o) {
    if (on) saved = platform::DivertStdoutToStderr();
}

void JsonOutput::Finish(const RunReport& report) {
    if (!on) return;
    const std::string json = ReportJson(report);
    platform::WriteToSavedStdout(saved, json.data(), json.size());
}

void JsonOutput::Line(const std::string& json) {
    if (on) platform::WriteToSavedStdout(saved, json.data(), json.size());
}

// Hands over just the options that narrow the search, so the finder need not know the rest of the
// command line.
gateway::FinderChoice Choice(const LongOptions& o) {
    gateway::FinderChoice c;
    c.hasTarget = o.hasTarget;
    c.target = o.target;
    c.interfaces = o.interfaces;
    return c;
}

// RunWords calls this ahead of the dry-run text and of discovery, so a refused choice ends the run
// with -1 before a request is sent.
bool CheckChoice(RunMode mode, const LongOptions& o) {
    if (o.hasTarget && mode == RunMode::Reset) {
        SayError(
            "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
            "that every gateway in reach takes. Use --interface to keep it to one network\n");
        return false;
    }
    // The host's interfaces are listed only when some were named, so a failing list cannot stop a
    // run that does not depend on it.
    if (o.interfaces.empty()) return true;
    std::vector<platform::Interface> found;
    const int listed = platform::ListBroadcastInterfaces(found);
    if (listed < 0) {
        SayError("ERROR! --interface: the interfaces of this host cannot be listed\n");
        return false;
    }
    // Each word has to match at least one listed interface. The first that matches none ends the
    // check, so the user gets one error line even if several are wrong.
    for (const std::string& word : o.interfaces) {
        bool named = false;
        for (const platform::Interface& f : found)
            named = named || gateway::NamesInterface(f, word);
        if (named) continue;
        // A typed word is cut to 40 characters here to keep the error line short; the comparison
        // above used it whole.
        std::string line = "ERROR! --interface " + word.substr(0, 40) +
                           ": no interface of that name or address is up and can broadcast; ";
        if (found.empty()) {
            line += "none can";
        } else {
            line += "those that can:";
            // One line still, however many the host has.
            constexpr std::size_t kNamed = 16;
            for (std::size_t i = 0; i < found.size() && i < kNamed; ++i) {
                line += std::string(i == 0 ? " " : ", ") + found[i].name + " (" +
                        gateway::AddressText(found[i].address) + ")";
            }
            // Counts from the host's full number, not from the entries kept in found: with 20
            // listed, 16 are named and the line ends "and 4 more".
            if (static_cast<std::size_t>(listed) > kNamed) {
                line += " and " + std::to_string(listed - static_cast<int>(kNamed)) + " more";
            }
        }
        // The listing can count more interfaces than it returns. Saying so explains why a name
        // that does exist on the host may not have been matched.
        if (static_cast<std::size_t>(listed) > found.size()) {
            line += "; this host lists " + std::to_string(listed) + " and only the first " +
                    std::to_string(found.size()) + " are looked at";
        }
        SayError((line + "\n").c_str());
        return false;
    }
    return true;
}

void WarnPassedOver(const Extracted& words, RunMode mode) {
    // Words after "-reset" or "-reload" are passed over as well; the other options that end
    // the scan take no words after their values.
    const OptionWord* ended =
        words.endedAt > 0 ? FindOptionWord(words.words[static_cast<std::size_t>(words.endedAt)])
                          : nullptr;
    // An option that takes values also ends the scan, but what follows those values is left
    // unmentioned; only an ending option without values makes unread words worth a warning.
    const bool afterToo = ended != nullptr && ended->values == 0;
    for (std::size_t k = 1; k < words.roles.size(); ++k) {
        const WordRole r = words.roles[k];
        if (r != WordRole::PassedOver && !(afterToo && r == WordRole::Unread)) continue;
        const char* w = words.words[k];
        // Words without an option prefix are skipped silently, since nothing suggests that they
        // were meant as options.
        if (w[0] != '-' && w[0] != '/') continue;
        if (FindOptionWord(w) != nullptr) {
            // A real option word, passed over only because the scan had ended before it.
            std::fprintf(stderr,
                         "vendrel: passed over \"%s\", an option word after %s, which ends the "
                         "option words; %s\n",
                         w, ended->word, WordOfMode(mode).does);
            continue;
        }
        // The hint stays empty when no option word is close enough to suggest.
        const char* near = NearestWord(w);
        std::string hint;
        if (near != nullptr) hint = std::string(" (did you mean ") + near + "?)";
        std::fprintf(stderr, "vendrel: passed over \"%s\", which is no option word%s; %s\n", w,
                     hint.c_str(), WordOfMode(mode).does);
    }
    std::fflush(stderr);
}

std::string NoGatewayLine(const LongOptions& o) {
    std::string who = o.hasTarget ? "Gateway " + o.targetText + " did not answer"
                                  : std::string("No gateway answered");
    return "ERROR! " + who + " within " + o.timeoutText +
           " s: check that the device was rebooted, that its network cable is plugged in, and "
           "that the firewall lets replies in on UDP port 50027\n";
}

// The caller owns the flag, which is set only when the line is printed. Calls that find nothing
// cut leave it false, so a later listing that is cut still gets its warning.
void SayInterfacesCut(const gateway::UDPs& finder, bool& said) {
    const int listed = finder.LastListedPastBound();
    if (said || listed == 0) return;
    said = true;
    std::fprintf(stderr,
                 "vendrel: this host lists %d interfaces that can broadcast; the requests leave "
                 "through the first %zu of them\n",
                 listed, platform::kMaxInterfaces);
    std::fflush(stderr);
}

namespace {

// The names of interfaces by their indices, each looked up once.
class InterfaceNames {
  public:
    // The returned reference stays good while more names are added, because an unordered_map does
    // not move its elements when it grows. An empty name is stored as well, so an unknown index is
    // not asked for again.
    const std::string& Of(unsigned index) {
        auto at = names.find(index);
        if (at != names.end()) return at->second;
        char name[64];
        platform::InterfaceName(index, name);
        return names.emplace(index, name).first->second;
    }

  private:
    std::unordered_map<unsigned, std::string> names;
};

// Turns the finder's binary address and interface index into the text that the report and the
// --list lines share.
SenderSeen Seen(const gateway::Sender& k, InterfaceNames& names) {
    SenderSeen s;
    s.from = gateway::AddressText(k.from);
    s.interface = names.Of(k.arrivedOn);
    s.firstMs = k.firstMs;
    s.replies = k.replies;
    return s;
}

// The hosts that sent replies naming `g`'s address, each once, comma-separated.
std::string Hosts(const GatewaySeen& g) {
    std::vector<std::string> hosts;
    for (const SenderSeen& k : g.senders) {
        if (std::find(hosts.begin(), hosts.end(), k.from) == hosts.end()) hosts.push_back(k.from);
    }
    std::string text;
    for (const std::string& h : hosts) text += (text.empty() ? "" : ", ") + h;
    return g.sendersCut ? text + " and more" : text;
}

// The chosen interfaces as the user named them, for a line about a passed-over reply.
std::string Chosen(const LongOptions& o) {
    std::string text;
    for (const std::string& w : o.interfaces) text += (text.empty() ? "" : ", ") + w.substr(0, 40);
    return text;
}

}  // namespace

void CollectGateways(const gateway::UDPs& finder, RunReport& report) {
    // Starting from an empty list makes a repeated call replace the earlier picture instead of
    // doubling it.
    report.gateways.clear();
    InterfaceNames names;
    for (const gateway::Sighting& s : finder.Seen().Snapshot()) {
        GatewaySeen g;
        g.address = s.address;
        for (const gateway::Sender& k : s.senders) g.senders.push_back(Seen(k, names));
        // The first sender stands for the gateway as a whole; without one, both texts stay empty.
        if (!g.senders.empty()) {
            g.from = g.senders[0].from;
            g.interface = g.senders[0].interface;
        }
        g.firstMs = s.firstMs;
        g.replies = s.replies;
        g.hosts = s.hosts;
        g.sendersCut = s.sendersCut;
        report.gateways.push_back(std::move(g));
    }
    // NotKept also receives the flag's address, so that the count and whether it is only a lower
    // bound come from the same call.
    report.gatewaysLeftOut = finder.Seen().NotKept(&report.leftOutAtLeast);
}

void NameOthers(const gateway::UDPs& finder, const LongOptions& o, std::size_t& named) {
    // Without --target or --interface the user has ruled nothing out, so there is no passed-over
    // reply to explain.
    if (!o.hasTarget && o.interfaces.empty()) return;
    const std::vector<gateway::NewSender> heard = finder.Seen().Since(named);
    if (heard.empty()) return;
    InterfaceNames names;
    for (const gateway::NewSender& n : heard) {
        // A sender that counts met the user's choice and needs no excuse.
        if (n.sender.counts) continue;
        if (o.hasTarget && o.targetText != n.address) {
            // Once an address, whoever else names it.
            if (n.number != 1) continue;
            std::fprintf(stderr, "vendrel: passed over gateway %s: it is not the --target %s\n",
                         n.address, o.targetText.c_str());
            continue;
        }
        // The address is no obstacle at this point, so the interface is given as the reason.
        const std::string& on = names.Of(n.sender.arrivedOn);
        std::fprintf(stderr,
                     "vendrel: passed over gateway %s from %s: its reply arrived on %s, not on "
                     "--interface %s\n",
                     n.address, gateway::AddressText(n.sender.from).c_str(),
                     on.empty() ? "another interface" : on.c_str(), Chosen(o).c_str());
    }
    std::fflush(stderr);
}

// Needs CollectGateways to have filled the list and report.gateway to be set, since it prints from
// the report alone.
void SayGatewaysSeen(const RunReport& report, RunMode mode) {
    bool clash = false;
    for (const GatewaySeen& g : report.gateways) clash = clash || g.hosts > 1;
    const std::size_t total = report.gateways.size() + report.gatewaysLeftOut;
    // One gateway claimed by one host is the normal case and stays silent; a single address
    // claimed by two hosts is still announced.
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
    // Addresses left out of the record are part of the rest: with 10 kept and 3 left out, 8 are
    // named and the line says "and 5 more".
    if (total > kNamed) {
        names += " and " + std::string(report.leftOutAtLeast ? "at least " : "") +
                 std::to_string(total - std::min(kNamed, report.gateways.size())) + " more";
    }
    const char* count = report.leftOutAtLeast ? "at least " : "";
    const char* noun = total == 1 ? "gateway" : "gateways";
    // A reset is broadcast, so no single address can be given as the one acted on.
    if (mode == RunMode::Reset) {
        std::fprintf(stderr,
                     "vendrel: %s%zu %s answered: %s; the reset broadcast reaches each of "
                     "them\n",
                     count, total, noun, names.c_str());
    } else {
        // When the chosen address is itself contested, the warning is attached to it, because the
        // command then reaches just one of its claimants.
        std::string acted = report.gateway;
        for (const GatewaySeen& g : report.gateways) {
            if (g.address == report.gateway && g.hosts > 1) {
                acted += ", which " + std::to_string(g.hosts) +
                         " hosts claim: the command reaches one of them; reboot them one at a "
                         "time";
            }
        }
        std::fprintf(stderr, "vendrel: %s%zu %s answered: %s; this run acts on %s\n", count, total,
                     noun, names.c_str(), acted.c_str());
    }
    std::fflush(stderr);
}

// Separate from the line above on gateways seen, this explains that the record has a bound and
// that addresses past it have no details in the report.
void SayLeftOut(const RunReport& report) {
    if (report.gatewaysLeftOut == 0) return;
    std::fprintf(stderr,
                 "vendrel: %s%zu more gateway addresses answered than the %zu this run keeps a "
                 "record of; they are counted only\n",
                 report.leftOutAtLeast ? "at least " : "", report.gatewaysLeftOut,
                 gateway::Sightings::kMaxAddresses);
    std::fflush(stderr);
}

// Returns the lines for senders that are new since the last call and updates the tallies for
// Closing as it goes. The cursor is a member, so one ListLines object must serve the whole
// listing.
std::string ListLines::NewLines(const gateway::UDPs& finder) {
    std::string text;
    InterfaceNames names;
    for (const gateway::NewSender& n : finder.Seen().Since(cursor)) {
        if (!n.sender.counts) continue;
        // A host heard on one more interface gets a line of its own too: it says where.
        listed.insert(n.address);
        // The address is what gets stored, not the host, so three hosts naming one address still
        // make one clash.
        if (!(n.sender.from == n.firstFrom)) clashes.insert(n.address);
        const SenderSeen s = Seen(n.sender, names);
        text += GatewayLine(n.address, s, gateway::AddressText(n.firstFrom));
    }
    return text;
}

std::string ListLines::Closing() const {
    // With nothing listed there is no closing line at all, rather than "0 gateways answered".
    if (listed.empty()) return "";
    return ListClosingLine(listed.size(), clashes.size());
}

}  // namespace app
