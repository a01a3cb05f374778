// The simulator's command line. Every option has a default that plays one well-behaved gateway
// on the fixed ports; tests change what they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/datagrams.h"
#include "link/frame_codec.h"
#include "link/wire.h"
#include "platform/platform.h"

namespace sim {

enum class HostileMode { None, Short, NotAa, Oversized, Flood };
enum class TcpMode { Normal, Junk, Overlong, Burst101, Close, Reset };

inline constexpr int kMaxHostileCount = 100000;  // per real reply
inline constexpr int kMaxRepliesPerRequest = 1000;
inline constexpr int kMaxReplySize = 65507;  // the largest UDP payload over IPv4
inline constexpr int kMinReplySize = gateway::GatewayReply::kMinSize;
inline constexpr int kMaxConnections = 64;
// The log and the capture each stop growing at this many bytes unless told otherwise.
inline constexpr long long kDefaultLogLimit = 64LL * 1024 * 1024;
inline constexpr long long kMinLogLimit = 4096;
inline constexpr long long kMaxLogLimit = 1LL << 40;

struct Options {
    std::vector<platform::Ipv4> addresses;  // one gateway each; the first is the device itself
    int delayMs = 500;
    int replies = 1;
    int replySize = kMinReplySize;
    HostileMode hostile = HostileMode::None;
    int hostileCount = 10;
    std::uint16_t udpPort = gateway::kRequestPort;
    std::uint16_t replyPort = gateway::kReplyPort;
    std::uint16_t httpPort = 80;                     // 0: no web page
    std::uint16_t tcpPort = tcplink::kPasswordPort;  // 0: no framed link
    std::string logPath, capturePath, statePath, readyPath;
    int runMs = 60000;
    std::vector<std::vector<std::uint8_t>> sendBack;
    TcpMode tcpMode = TcpMode::Normal;
    int maxConnections = 8;  // served at once on each of the TCP and HTTP ports
    int idleMs = 10000;      // a framed link that brings nothing for this long is closed
    // A framed link whose bytes make no whole frame for this long is closed: a peer that
    // trickles a byte now and then is never idle, yet must not keep its place for ever.
    int stallMs = 10000;
    long long logLimit = kDefaultLogLimit;
    bool verbose = false;
    bool help = false;     // --help: print the usage and end
    bool version = false;  // --version: print the version and end
};

// Fills `out` from argv, by the table of options in sim/words.h. On a bad or unknown option prints
// one line to stderr and returns false; so too when two of the files (--log, --capture, --state,
// --ready-file) are one, however the paths are spelt: each is written as if it were its own. --help
// and --version end the scan where they stand.
bool ParseOptions(int argc, char** argv, Options& out);

// The access value that 0x10 messages are checked against, written as the utility reads its own
// (tcplink::ParseAccessValue). Never taken from the command line.
inline constexpr const char* kAccessValueVariable = "VENDREL_SIM_ACCESS_VALUE";

}  // namespace sim
