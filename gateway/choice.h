// Which gateway and which interfaces a finder keeps to, and its record of every gateway address
// that replies named (address, sender, interface, first time, count).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/datagrams.h"
#include "platform/platform.h"

namespace gateway {

struct FinderChoice {
    // Only replies naming this address count; every reply is still recorded.
    bool hasTarget = false;
    platform::Ipv4 target{};
    // Broadcasts go out of these interfaces only, each named by its name or one of its IPv4
    // addresses; empty: out of every interface that can broadcast.
    std::vector<std::string> interfaces;
};

// True when `word` names the interface `f`: its name, its adapter id or its address.
//   {name "eth0", address 10.0.0.5}: "eth0", "10.0.0.5" -> true; "eth", "10.0.0.6" -> false
bool NamesInterface(const platform::Interface& f, const std::string& word);

struct Sighting {
    char address[kAddressTextSize] = {};  // the address the reply named
    platform::Ipv4 from{};                // the host it came from
    unsigned arrivedOn = 0;               // the index of the interface it arrived on, or 0
    long long firstMs = 0;                // after the record began
    long replies = 0;
};

// The gateways seen, one record per distinct address, in the order first seen. Written by the
// listener, read by the run; bounded, so a flood of made-up addresses cannot grow it.
class Sightings {
  public:
    static constexpr std::size_t kMaxAddresses = 64;

    Sightings() : start(std::chrono::steady_clock::now()) {}
    void Note(const char (&address)[kAddressTextSize], platform::Ipv4 from, unsigned arrivedOn);
    std::vector<Sighting> Snapshot() const;
    std::size_t Count() const;

  private:
    const std::chrono::steady_clock::time_point start;
    mutable std::mutex lock;
    std::vector<Sighting> seen;
};

}  // namespace gateway
