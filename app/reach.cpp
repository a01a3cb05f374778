#include "app/reach.h"

#include <cstdio>
#include <string>

#include "app/status_line.h"

namespace app {

namespace {

// When the gateway at `address` is in no network of the host: the command that gives the
// interface `arrivedOn` an address in the gateway's network. False when it is in one, or when
// that cannot be told.
bool OffHostNetworks(const char* address, unsigned arrivedOn, std::string& command) {
    platform::Ipv4 gateway{};
    std::vector<platform::HostNetwork> networks;
    if (!platform::ParseIpv4(address, gateway) || !platform::ListHostNetworks(networks))
        return false;
    if (OnHostNetwork(gateway, networks)) return false;
    char name[64];
    platform::InterfaceName(arrivedOn, name);
    command = platform::AddAddressCommand(name[0] != '\0' ? name : "<interface>",
                                          SuggestedHostAddress(gateway),
                                          platform::Ipv4{{255, 255, 255, 0}});
    return true;
}

}  // namespace

void SayIfSentByRouting(const char* address, unsigned arrivedOn) {
    std::string command;
    if (platform::SendsOnInterface() && arrivedOn != 0) {
        // Out of the right interface, but by its routes: an address outside the host's
        // networks goes to the router of that link (a bench's laptop with its default route
        // on the gateway's cable), where this system cannot send it as on the link.
        if (platform::SendsOnLinkOffNetwork() || !OffHostNetworks(address, arrivedOn, command))
            return;
        Notice(std::string("vendrel: gateway ") + address +
               " is in no network of this host, and this system sends the command to it by the "
               "routes of the interface its reply arrived on, to a router of that link if it "
               "has one, which does not pass it on; if it does not arrive, add an address in "
               "the gateway's network: " +
               command + "\n");
        return;
    }
    const char* why = platform::SendsOnInterface()
                          ? "the interface its reply arrived on is not known on this system"
                          : "this system cannot choose the interface a datagram leaves by";
    Notice(std::string("vendrel: the command to ") + address +
           " goes by the routing table, which may lead to another network than the gateway's: " +
           why + "\n");
}

bool OnHostNetwork(platform::Ipv4 address, const std::vector<platform::HostNetwork>& networks) {
    for (const platform::HostNetwork& n : networks) {
        bool same = true;
        for (int k = 0; k < 4; ++k) {
            same = same &&
                   (address.octet[k] & n.mask.octet[k]) == (n.address.octet[k] & n.mask.octet[k]);
        }
        if (same) return true;
    }
    return false;
}

platform::Ipv4 SuggestedHostAddress(platform::Ipv4 gateway) {
    platform::Ipv4 a = gateway;
    a.octet[3] = gateway.octet[3] == 250 ? 251 : 250;
    return a;
}

void SayIfOffHostNetworks(const char* address, unsigned arrivedOn) {
    std::string command;
    if (!OffHostNetworks(address, arrivedOn, command)) return;
    Notice(std::string("vendrel: gateway ") + address +
           " is in no network of this host: its page will not open until this host has an "
           "address in the gateway's network; to add one: " +
           command + "\n");
}

std::string PageNotOpenedLine(const char* url, const platform::OpenResult& result, bool newLine) {
    return std::string(newLine ? "\n" : "") + "vendrel: no browser could be started (" +
           result.why + "); open " + url + " in one\n";
}

}  // namespace app
