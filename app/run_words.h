// The parts of a run that the long options and the words around them add: the JSON output, the
// checks of --target and --interface, the lines about the gateways seen, the warning about a
// misspelt word, and the names of the modes.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "app/long_options.h"
#include "app/options.h"
#include "app/report.h"
#include "gateway/udps.h"

namespace app {

// With --json, standard output carries only the report, written by Finish; everything else the
// run prints goes to standard error.
class JsonOutput {
  public:
    explicit JsonOutput(bool on);
    void Finish(const RunReport& report);
    // Writes one more JSON line before the report (the devices of --each).
    void Line(const std::string& json);
    bool On() const { return on; }

  private:
    bool on;
    int saved = -1;
};

// The checks of --target and --interface against the run's mode and the host's interfaces.
// False after the printed error line.
bool CheckChoice(RunMode mode, const LongOptions& o);

gateway::FinderChoice Choice(const LongOptions& o);

// One line on standard error for each word that begins with "-" or "/", is no option word and
// was passed over, saying what the run does instead.
void WarnPassedOver(const Extracted& words, RunMode mode);

// The error line of a run that no (targeted) gateway answered within its bound.
std::string NoGatewayLine(const LongOptions& o);

// Once a run, on standard error, when the host lists more interfaces than the broadcasts
// leave through.
void SayInterfacesCut(const gateway::UDPs& finder, bool& said);

// The gateways the finder has seen, with the interface names looked up.
void CollectGateways(const gateway::UDPs& finder, RunReport& report);

// Names once on standard error each address seen that is not the --target, and each host whose
// replies arrived on an interface that --interface did not choose; `named` counts the senders
// already looked at.
void NameOthers(const gateway::UDPs& finder, const LongOptions& o, std::size_t& named);

// With more than one gateway seen, or one address that more than one host claims: one line on
// standard error naming the first few (with every host of a claimed address), how many more,
// and the one acted on.
void SayGatewaysSeen(const RunReport& report, RunMode mode);

// When more addresses answered than the record keeps: one line on standard error, how many.
void SayLeftOut(const RunReport& report);

// The lines of --list: one for each host the moment its first reply that counts is seen, then
// a closing count. A run that ends early prints Closing() too.
class ListLines {
  public:
    // The lines of the hosts heard since the last call.
    std::string NewLines(const gateway::UDPs& finder);
    // The closing count; "" when nothing was listed.
    std::string Closing() const;
    std::size_t Listed() const { return listed.size(); }

  private:
    std::size_t cursor = 0;
    std::unordered_set<std::string> listed;   // the addresses with a line
    std::unordered_set<std::string> clashes;  // of those, the ones more than one host named
};

}  // namespace app
