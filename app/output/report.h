// The report of one run: what it did, kept as it goes, and its writers: the run's lines on
// standard output, the JSON object of --json and the text lines about the gateways seen (--list,
// several gateways).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/datagrams.h"

namespace app {

// One host that sent replies naming an address, on one local interface.
struct SenderSeen {
    std::string from;
    std::string interface;  // "" where the OS cannot tell
    long long firstMs = 0;
    long replies = 0;
    std::string mac;  // its link-layer address, "02:00:00:0a:00:02"; "" where not known
};

// One distinct gateway address seen in the replies of a run.
struct GatewaySeen {
    std::string address;    // the address its reply named
    std::string from;       // the host the first reply came from
    std::string interface;  // the local interface it arrived on ("" where the OS cannot tell)
    long long firstMs = 0;  // its first reply, in ms after the finder began listening
    long replies = 0;
    std::vector<SenderSeen> senders;  // every host that named it, in the order first heard
    std::size_t hosts = 1;            // distinct hosts among them: more than 1, a clash
    bool sendersCut = false;          // more senders named it than are kept
    std::string mac;                  // the first sender's link-layer address; "": not known
};

// Why a run failed, in a word that scripts can rely on: the JSON's `error_code`, beside the
// human line in `error`. The words never change once given; new causes get new words.
enum class ErrorCode {
    Usage,        // "usage": a wrong command line or long option
    NoGateway,    // "no-gateway": no gateway answered within the bound
    Interface,    // "interface": --interface names none that can broadcast, or none can be listed
    AccessValue,  // "access-value": the access value is missing or malformed
    Startup,      // "startup": the socket library could not be started
    Socket,       // "socket": a socket could not be made
    Bind,         // "bind": the port for the answers could not be had
    Thread,       // "thread": a thread could not be started
    Send,         // "send": the command or the password could not be sent
    Connect,      // "connect": the link to the gateway could not be made
    Interrupted,  // "interrupted": a stop signal ended the run
    Help,         // "help": "-?" printed the help, which ends the run with -1
};
//   ErrorCode::NoGateway -> "no-gateway"    ErrorCode::AccessValue -> "access-value"
const char* ErrorCodeName(ErrorCode code);

struct RunReport {
    const char* mode = "reload";
    std::string gateway;  // the address acted on; empty: none
    std::vector<GatewaySeen> gateways;
    std::size_t gatewaysLeftOut = 0;  // addresses that answered past the bound of `gateways`
    bool leftOutAtLeast = false;      // so many that the counting stopped
    bool hasRequest = false;          // the configuration datagram sent, or that would be sent
    std::uint8_t request[gateway::GatewayRequest::kSize] = {};
    bool sent = false;
    bool password = false;  // a "-sendpswd" run: `connected`, and no `request`
    bool connected = false;
    bool dryRun = false;
    std::string url;  // a "-reload" run: the page it asked to open; empty: none
    bool pageOpened = false;
    bool each = false;  // a session of --each: `done` devices, ended as `ended`
    std::size_t done = 0;
    const char* ended = "";  // "count", "plan", "timeout" or "dry-run"
    bool hasError = false;
    std::string error;  // the error line, without its line end
    ErrorCode errorCode = ErrorCode::Usage;
    int exitCode = 0;
};

// Prints a text of the run to standard output at once, line end or not: a user who waits
// sees it.
void Say(const char* text);
// False when what the run said on standard output went nowhere: standard output was closed
// when the process started, or a write to it failed (its reader has gone).
bool SaidAll();

// Prints an error line to standard output, as every other line, and keeps it in `report`.
void SayError(RunReport& report, ErrorCode code, const char* line);
// Keeps an error in `report` whose line was printed where it happened (the finder's, the
// link's): every error of a run goes through here. The first one is kept: it ended the run.
void KeepError(RunReport& report, ErrorCode code, const std::string& line);

// With --json, standard output carries only the report, written by Finish; everything else the
// run prints goes to standard error.
class JsonOutput {
  public:
    explicit JsonOutput(bool on);
    // False when the report could not be written.
    bool Finish(const RunReport& report);
    // Writes one more JSON line before the report (the devices of --each).
    void Line(const std::string& json);
    // Where the report goes, for an interruption to write it there too; -1: no report.
    int ReportHandle() const;

  private:
    bool on;
    int saved = -1;
};

// The report as one JSON object and a line end. With `interruption`, the report of a run that a
// stop signal ended: that text is its `error`, its `error_code` "interrupted", its `exit` null.
std::string ReportJson(const RunReport& r, const char* interruption = nullptr);

// `text` as a JSON string of the report, quoted (jsonout::Escape::Text): '"', '\\' and control
// characters escaped, and any byte that is not part of well-formed UTF-8 written as U+FFFD.
//   a"b -> "a\"b"    tab -> "\t"    0x01 -> "\u0001"    0xFF -> "\ufffd"
std::string JsonString(const std::string& text);

// The --list line of one host naming an address, the moment its first reply came; a host
// that names an address another host named first (`firstFrom`, heard on `firstInterface`)
// says so, with that interface when it is another; its link-layer address follows the time
// where the neighbour table knows it.
//   "192.168.2.25     from 192.168.2.25     on eth0  first reply at 2140 ms\n"
//   "192.168.2.25     from 192.168.2.25     on eth0  first reply at 2140 ms  mac
//   02:00:00:0a:00:02\n"
std::string GatewayLine(const std::string& address, const SenderSeen& s,
                        const std::string& firstFrom, const std::string& firstInterface);

// The closing line of --list: how many gateways answered, those listed (an address on each
// interface it was heard on) and those past the record (at least so many with `atLeast`), and
// how many addresses more than one host claimed.
//   2, 0 -> "2 gateways answered\n"
//   1, 1 -> "1 gateway answered; 1 address is claimed by more than one host\n"
//   5000, 0, atLeast -> "at least 5000 gateways answered\n"
std::string ListClosingLine(std::size_t answered, std::size_t clashes, bool atLeast = false);

}  // namespace app
