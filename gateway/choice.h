// Which gateway and which interfaces a finder keeps to, and its record of every gateway address
// that replies named (address, each host that sent them, interface, first time, count).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/datagrams.h"
#include "platform/platform.h"

namespace gateway {

struct FinderChoice {
    // Only replies naming this address count; every reply is still recorded.
    bool hasTarget = false;
    platform::Ipv4 target{};
    // Broadcasts go out of these interfaces only, each named by its name or one of its IPv4
    // addresses, and only replies that arrive on them count; empty: every interface.
    std::vector<std::string> interfaces;
};

// True when `word` names the interface `f`: its name, its adapter id or its address.
//   {name "eth0", address 10.0.0.5}: "eth0", "10.0.0.5" -> true; "eth", "10.0.0.6" -> false
bool NamesInterface(const platform::Interface& f, const std::string& word);

// One host whose replies named an address, as they reached this host on one interface.
struct Sender {
    platform::Ipv4 from{};   // the host the replies came from
    unsigned arrivedOn = 0;  // the index of the interface they arrived on, or 0
    long long firstMs = 0;   // after the record began
    long replies = 0;
    bool counts = false;  // the run may act on its replies (the target's, on a chosen interface)
    // Its link-layer address as the neighbour table held it at its latest reply, where known.
    bool hasMac = false;
    std::uint8_t mac[6] = {};
};

// One distinct gateway address that replies named, with every host that sent them: new
// gateways ship with one default address, and two rebooted together both answer with it.
struct Sighting {
    char address[kAddressTextSize] = {};
    long long firstMs = 0;        // its first reply, after the record began
    long replies = 0;             // from all its senders
    std::vector<Sender> senders;  // in the order first heard, at most Sightings::kMaxSenders
    // Distinct hosts among them: a sender on each interface it was heard on, since one address
    // on two links is two devices.
    std::size_t hosts = 0;
    bool sendersCut = false;  // more senders than that named it
};

// A sender first heard naming an address: the `number`-th (from 1) to name it.
struct NewSender {
    char address[kAddressTextSize] = {};
    Sender sender;
    std::size_t number = 1;
    platform::Ipv4 firstFrom{};   // the first host that named it
    unsigned firstArrivedOn = 0;  // and the interface it was heard on
};

// The gateways seen, one record per distinct address, in the order first seen. Written by the
// listener, read by the run. Bounded, so that a flood of made-up addresses cannot grow it
// without end: past kMaxAddresses further addresses are counted (up to kMaxUncounted of them),
// not kept, except the target's and the one the run acts on, which are always kept.
class Sightings {
  public:
    static constexpr std::size_t kMaxAddresses = 4096;
    static constexpr std::size_t kMaxSenders = 64;
    static constexpr std::size_t kMaxUncounted = 65536;

    Sightings() : start(std::chrono::steady_clock::now()) {}
    // Replies naming `address` are kept whatever the bound.
    void Keep(const char (&address)[kAddressTextSize]);
    // Records one reply; `counts` when the run may act on it, which makes `address` the latest.
    // `mac`, where not null, is the sender's link-layer address as the neighbour table holds it.
    void Note(const char (&address)[kAddressTextSize], platform::Ipv4 from, unsigned arrivedOn,
              bool counts, const std::uint8_t* mac = nullptr);
    // Copies the address of the latest reply that counted ("" before one) and, with
    // `arrivedOn`, the interface that reply arrived on (0: not known), and keeps its record
    // whatever the bound, since the run acts on the address it reads.
    void TakeLatest(char (&out)[kAddressTextSize], unsigned* arrivedOn = nullptr);

    std::vector<Sighting> Snapshot() const;
    std::size_t Count() const;
    // The senders first heard since the `cursor`-th one, in the order heard; moves `cursor`
    // past them.
    std::vector<NewSender> Since(std::size_t& cursor) const;
    // How many more addresses replies named than are kept; `atLeast` set when there were so
    // many that the counting stopped.
    std::size_t NotKept(bool* atLeast = nullptr) const;

  private:
    struct Key {
        std::uint32_t record, sender;
    };
    static std::uint32_t Number(const char (&address)[kAddressTextSize]);
    void AddSender(Sighting& s, platform::Ipv4 from, unsigned arrivedOn, long long ms, bool counts,
                   const std::uint8_t* mac);
    void Uncount(std::uint32_t number);
    // The latest reply that counted now names `address`: a record held back for another one
    // is only counted from now on.
    void MakeLatest(const char (&address)[kAddressTextSize]);

    const std::chrono::steady_clock::time_point start;
    mutable std::mutex lock;
    std::vector<Sighting> seen;
    std::unordered_map<std::uint32_t, std::size_t> byAddress;  // into `seen`
    std::vector<Key> order;                                    // each sender as first heard
    std::unordered_set<std::uint32_t> kept;                    // kept past the bound too
    std::unordered_set<std::uint32_t> uncounted;               // past the bound, not kept
    bool uncountedCut = false;
    char latest[kAddressTextSize] = {};
    unsigned latestArrivedOn = 0;  // the interface the latest reply that counted came in on
    // The latest reply that counted, when the bound left its address out: the run may yet
    // act on it.
    Sighting held;
    bool holding = false;
};

}  // namespace gateway
