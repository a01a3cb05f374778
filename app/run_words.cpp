#include "app/run_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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

namespace {}  // namespace

gateway::FinderChoice Choice(const LongOptions& o) {
    gateway::FinderChoice c;
    c.hasTarget = o.hasTarget;
    c.target = o.target;
    c.interfaces = o.interfaces;
    return c;
}

bool CheckChoice(RunMode mode, const LongOptions& o) {
    if (o.hasTarget && mode == RunMode::Reset) {
        SayError(
            "ERROR! --target cannot keep -reset to one gateway: its reset command is a broadcast "
            "that every gateway in reach takes. Use --interface to keep it to one network\n");
        return false;
    }
    if (o.interfaces.empty()) return true;
    std::vector<platform::Interface> found;
    const int listed = platform::ListBroadcastInterfaces(found);
    if (listed < 0) {
        SayError("ERROR! --interface: the interfaces of this host cannot be listed\n");
        return false;
    }
    for (const std::string& word : o.interfaces) {
        bool named = false;
        for (const platform::Interface& f : found)
            named = named || gateway::NamesInterface(f, word);
        if (named) continue;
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
            if (static_cast<std::size_t>(listed) > kNamed) {
                line += " and " + std::to_string(listed - static_cast<int>(kNamed)) + " more";
            }
        }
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
    const bool afterToo = ended != nullptr && ended->values == 0;
    for (std::size_t k = 1; k < words.roles.size(); ++k) {
        const WordRole r = words.roles[k];
        if (r != WordRole::PassedOver && !(afterToo && r == WordRole::Unread)) continue;
        const char* w = words.words[k];
        if (w[0] != '-' && w[0] != '/') continue;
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

void CollectGateways(const gateway::UDPs& finder, RunReport& report) {
    report.gateways.clear();
    for (const gateway::Sighting& s : finder.Seen().Snapshot()) {
        GatewaySeen g;
        g.address = s.address;
        g.from = gateway::AddressText(s.from);
        char name[64];
        platform::InterfaceName(s.arrivedOn, name);
        g.interface = name;
        g.firstMs = s.firstMs;
        g.replies = s.replies;
        report.gateways.push_back(g);
    }
}

void NameOthers(const gateway::UDPs& finder, const LongOptions& o, std::size_t& named) {
    if (!o.hasTarget || finder.Seen().Count() == named) return;
    const std::vector<gateway::Sighting> seen = finder.Seen().Snapshot();
    for (; named < seen.size(); ++named) {
        if (o.targetText == seen[named].address) continue;
        std::fprintf(stderr, "vendrel: passed over gateway %s: it is not the --target %s\n",
                     seen[named].address, o.targetText.c_str());
    }
    std::fflush(stderr);
}

void SayGatewaysSeen(const RunReport& report, RunMode mode) {
    if (report.gateways.size() < 2) return;
    std::string names;
    for (const GatewaySeen& g : report.gateways) names += (names.empty() ? "" : ", ") + g.address;
    if (mode == RunMode::Reset) {
        std::fprintf(stderr,
                     "vendrel: %zu gateways answered: %s; the reset broadcast reaches each of "
                     "them\n",
                     report.gateways.size(), names.c_str());
    } else {
        std::fprintf(stderr, "vendrel: %zu gateways answered: %s; this run acts on %s\n",
                     report.gateways.size(), names.c_str(), report.gateway.c_str());
    }
    std::fflush(stderr);
}

}  // namespace app
