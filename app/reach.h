// Whether the run can reach the gateway it found: the interface its command leaves by, whether
// the host has an address in the gateway's network (the boot-load page needs one), and what the
// user is told when a browser could not be started.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

// One line on standard error when the command to `address` cannot leave by the interface its
// reply arrived on (`arrivedOn`, 0: not known) and goes by the routing table instead, or when
// it leaves by it but, the address being in no network of the host, this system sends it by
// that interface's routes (to a router) rather than as on its link.
void SayIfSentByRouting(const char* address, unsigned arrivedOn);

// True when one of the host's `networks` holds `address`.
bool OnHostNetwork(platform::Ipv4 address, const std::vector<platform::HostNetwork>& networks);

// An address for the host in the /24 network of `gateway`, which is not the gateway's own:
//   192.168.1.100 -> 192.168.1.250    192.168.1.250 -> 192.168.1.251
platform::Ipv4 SuggestedHostAddress(platform::Ipv4 gateway);

// One line on standard error when the gateway at `address` is in no network of the host: its
// page cannot open until the host has an address there, and the command that adds one on the
// interface `arrivedOn`.
void SayIfOffHostNetworks(const char* address, unsigned arrivedOn);

// The line that gives the URL to open by hand when no browser could be started; `newLine`
// first ends the open text before it.
//   {"http://10.0.0.2", why "no xdg-open on PATH"} ->
//   "vendrel: no browser could be started (no xdg-open on PATH); open http://10.0.0.2 in one\n"
std::string PageNotOpenedLine(const char* url, const platform::OpenResult& result, bool newLine);

}  // namespace app
