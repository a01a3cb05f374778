#include "app/flow/reach.h"

#include <cstdio>
#include <string>

#include "app/output/status_line.h"

namespace app {

void SayIfSentByRouting(const char* address, unsigned arrivedOn) {
    if (platform::SendsOnInterface() && arrivedOn != 0) return;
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
    platform::Ipv4 gateway{};
    std::vector<platform::HostNetwork> networks;
    if (!platform::ParseIpv4(address, gateway) || !platform::ListHostNetworks(networks)) return;
    if (OnHostNetwork(gateway, networks)) return;
    char name[64];
    platform::InterfaceName(arrivedOn, name);
    const std::string command = platform::AddAddressCommand(name[0] != '\0' ? name : "<interface>",
                                                            SuggestedHostAddress(gateway),
                                                            platform::Ipv4{{255, 255, 255, 0}});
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
