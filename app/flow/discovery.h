// Discovery: the run's finder, the requests broadcast every cycle until a gateway answers, the
// checks of --target and --interface, and the lines about the gateways seen; --list is a run of
// discovery alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/cli/command.h"
#include "app/cli/run_state.h"
#include "app/output/report.h"
#include "gateway/udps.h"

namespace app {

// The check of --interface against the host's interfaces: each one named is up and can
// broadcast. False after the printed error line.
bool CheckInterfaces(const LongOptions& o, RunReport& report);

// Prints the discovery line, starts the socket library and the run's finder, and broadcasts the
// discovery request (and the request the mode sends with each) every cycle until a gateway
// answers or the bound of --timeout passes. True when one answered: its address is in
// `address` and the report, the interface its reply came in on in `arrivedOn`, and the lines
// about the gateways seen are printed. False after the printed error line.
bool Discover(RunState& st, const LongOptions& o, RunReport& report,
              char (&address)[gateway::kAddressTextSize], unsigned& arrivedOn);

// The finder that Discover started, for the completion's request.
gateway::UDPs& Finder();

// The error line of a run that no (targeted) gateway answered within its bound.
std::string NoGatewayLine(const LongOptions& o);

// A bench session's discovery (--each), which decides itself which gateway is next: the
// discovery line, the socket library and the finder. False after the printed error line.
bool StartSession(const LongOptions& o, RunReport& report);

// One cycle of a session: the discovery request `msg` broadcast, then the lines about the
// interfaces left out and the replies passed over, each said once.
struct SessionCycle {
    void Broadcast(const std::uint8_t* msg, const LongOptions& o);
    std::size_t named = 0;
    bool saidCut = false;
};

// The end of a session: the gateways seen into the report, the socket library cleaned up.
void EndSession(RunReport& report);

// --list: a boot-load discovery for the whole bound, one line per gateway the moment it
// answers, then how many answered. Returns the exit code.
int RunList(Command& c, RunReport& report);

}  // namespace app
