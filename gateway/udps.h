// UDPs: the utility's UDP endpoint toward gateways. It listens on port 50027 for replies on its
// own thread, counts them and keeps the address of the latest; it sends requests by broadcast or
// to one gateway, each through a short-lived socket of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gateway/choice.h"
#include "gateway/datagrams.h"
#include "platform/platform.h"

namespace gateway {

// Where a finder listens and sends. The defaults are the gateway's fixed ports; tests point a
// finder at loopback and ports of their own.
struct FinderEndpoints {
    platform::Ipv4 listenAddress = platform::kAnyAddress;
    std::uint16_t listenPort = kReplyPort;
    platform::Ipv4 broadcastAddress = platform::kBroadcastAddress;
    std::uint16_t requestPort = kRequestPort;
};

class UDPs {
  public:
    explicit UDPs(const FinderEndpoints& endpoints, const FinderChoice& choice = {});
    UDPs(const UDPs&) = delete;
    UDPs& operator=(const UDPs&) = delete;

    // A hook the finder's interface has always offered; nothing in the utility calls it.
    virtual void Reserved(std::uint32_t) {}
    // Wakes and joins the listener; the listening socket then closes itself.
    virtual ~UDPs();

    // Sends the 104 bytes of `msg` to the broadcast address, out of every interface that can
    // broadcast (by the routing alone where none can be listed). -1 when no socket or no
    // broadcast permission could be had for any; 0 otherwise, also after a failed send (which
    // prints its line).
    int SendBroadcastRequest(const std::uint8_t* msg);
    // Sends the 104 bytes of `msg` to the gateway at `ipText`, by the routing table or, with
    // `via`, out of the interface with that number (the one its reply arrived on) even when
    // no route leads there. -1 when no socket; else 0.
    int SendRequest(const char* ipText, const std::uint8_t* msg, unsigned via = 0);

    int GetReplyCount() const { return replyCount.load(std::memory_order_acquire); }
    // Copies the address text of the latest reply that counted (empty before the first one)
    // and, with `arrivedOn`, the number of the interface that reply arrived on (0: not known);
    // its record is kept from then on, since the run acts on it.
    void GetGatewayIp(char (&out)[kAddressTextSize], unsigned* arrivedOn = nullptr);

    // How many interfaces the last broadcast went out of; 0 when it went by the routing alone.
    int LastInterfaceCount() const { return lastInterfaceCount.load(std::memory_order_relaxed); }

    // The names of the interfaces the last broadcast went out of, comma-separated.
    std::string LastInterfaceNames() const;
    // The name of the interface numbered `index` (as platform::InterfaceName): from the last
    // list of the broadcasts where it is there, else asked of the OS once a run, since listing
    // takes long on some hosts. For the thread that sends the requests.
    std::string InterfaceNameOf(unsigned index) const;
    // How many interfaces that can broadcast the host listed last time, when that is more than
    // the broadcasts leave through (platform::kMaxInterfaces); else 0.
    int LastListedPastBound() const { return listedPastBound; }
    // Every gateway address seen in a reply, counted or not.
    const Sightings& Seen() const { return seen; }
    // False when the last send of a request failed (its line was printed) or had no socket.
    bool LastSendWentOut() const { return lastSendOk; }

    // The line printed when the last send failed, without its line end; "" after one that went
    // out.
    const char* LastSendFailure() const { return sendFailure; }
    // Where the lines of failed sends go: standard output, unless the owner routes them (past a
    // status line, say). `write` gets each whole text, printed by the format described.
    using LineWriter = void (*)(const char* text);
    void SetLineWriter(LineWriter write) { writeLine = write; }

    // False when the socket, the bind or the listener thread failed: no reply can ever count.
    bool IsListening() const { return listening; }
    // The line printed when the finder could not listen, without its line end; "" otherwise.
    const char* SetupFailure() const { return setupFailure; }
    // Which step of the set-up failed.
    enum class SetupStep { None, Socket, Bind, Thread };
    SetupStep FailedStep() const { return failedStep; }
    std::uint16_t ListenPort() const;

  private:
    int ListenThread();
    // Ends the listener's blocked receive with a datagram to its own port.
    void WakeListener();
    // A fresh UDP socket for one send, with broadcast permission when asked; prints a failure
    // and holds no socket then.
    platform::UniqueSocket OpenSender(bool broadcast);
    // Prints and keeps the line of a failed send.
    void SendFailed(const char* format, int code);
    // Prints the line of a failed send.
    void Sent(int result);
    // Keeps, of the interfaces listed, those the choice names.
    void KeepChosen();
    // Notes, for the listener, the numbers of the interfaces listed and the numbers and
    // addresses of the chosen ones among them.
    void NoteListed(const std::vector<platform::Interface>& listed);
    // What the last listing says of the interface numbered `index`.
    enum class Arrival { Chosen, Other, Unknown };
    Arrival ArrivalOf(unsigned index) const;
    // True when a reply that arrived on the interface `arrivedOn`, sent to the host's address
    // `to`, may count: no interface was chosen, it is one of the chosen, or the OS cannot tell.
    // A number that the last listing does not know is judged by the address the reply was sent
    // to, and has the next cycle read the list again.
    bool ArrivedOnChosen(unsigned arrivedOn, platform::Ipv4 to);
    // The link-layer address of the host `from` on the interface `arrivedOn` as the neighbour
    // table holds it, or null where unknown. The table is read at most every kMacLookupEvery a
    // host, so that a flood of replies does not read it for each; a unit that another with the
    // same address replaces shows its own after a reboot.
    const std::uint8_t* MacOf(platform::Ipv4 from, unsigned arrivedOn);
    // Keeps a set-up failure line and the step that failed, and prints the line, with its line
    // end when `lineEnds`.
    void SetupFailed(SetupStep step, const char* format, int code, bool lineEnds);

    // The listener looks at the stop flag at least this often, whether woken or not.
    static constexpr int kStopCheckMs = 250;

    struct MacLookup {
        std::chrono::steady_clock::time_point at;
        bool known = false;
        std::uint8_t mac[6] = {};
    };
    static constexpr std::chrono::milliseconds kMacLookupEvery{100};
    static constexpr std::size_t kMaxMacLookups = 4096;
    // The listener's latest lookups, by host and interface; only the listener uses them.
    std::unordered_map<std::uint64_t, MacLookup> macLookups;

    FinderEndpoints endpoints;
    const FinderChoice choice;
    char targetText[kAddressTextSize] = {};
    Sightings seen;
    bool lastSendOk = false;
    char setupFailure[64] = {};
    char sendFailure[96] = {};
    LineWriter writeLine = nullptr;
    SetupStep failedStep = SetupStep::None;
    platform::UniqueSocket listenSocket;
    std::thread listener;
    std::atomic<int> replyCount{0};
    // The indices of the interfaces as last listed, and the indices and addresses of the
    // chosen ones among them, for the listener.
    mutable std::mutex chosenLock;
    std::vector<unsigned> listedIndices;
    std::vector<unsigned> chosenIndices;
    std::vector<platform::Ipv4> chosenAddresses;
    // Set by the listener on a number it does not know: the next cycle reads the list again.
    // The listener asks once for each number, and for so many numbers at most.
    std::atomic<bool> relistSoon{false};
    static constexpr std::size_t kMaxAskedIndices = 16;
    std::vector<unsigned> askedIndices;
    // The names that InterfaceNameOf asked the OS for, so many at most.
    mutable std::vector<std::pair<unsigned, std::string>> namesAsked;
    std::atomic<bool> stopping{false};
    std::atomic<int> lastInterfaceCount{0};
    // The interfaces of the broadcasts, as last listed (count -1: they cannot be listed).
    static constexpr std::chrono::milliseconds kListingInterval{1000};
    // At least this long between two listings when a reply asks for one before its time.
    static constexpr std::chrono::milliseconds kRelistingGap{250};
    std::vector<platform::Interface> interfaces;
    int interfaceCount = 0;
    int listedPastBound = 0;
    std::chrono::steady_clock::time_point nextListing{};
    bool listening = false;
};

}  // namespace gateway
