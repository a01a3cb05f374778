#include "gateway/choice.h"

#include <cstring>

namespace gateway {

bool NamesInterface(const platform::Interface& f, const std::string& word) {
    // Without the test for an empty id, an empty word would match an interface that has none.
    if (word == f.name || (f.id[0] != '\0' && word == f.id)) return true;
    platform::Ipv4 a{};
    return platform::ParseIpv4(word.c_str(), a) && a == f.address;
}

std::uint32_t Sightings::Number(const char (&address)[kAddressTextSize]) {
    platform::Ipv4 a{};
    platform::ParseIpv4(address, a);
    return std::uint32_t{a.octet[0]} << 24 | std::uint32_t{a.octet[1]} << 16 |
           std::uint32_t{a.octet[2]} << 8 | a.octet[3];
}

void Sightings::Keep(const char (&address)[kAddressTextSize]) {
    std::lock_guard<std::mutex> hold(lock);
    kept.insert(Number(address));
}

namespace {

void NoteMac(Sender& k, const std::uint8_t* mac) {
    if (mac == nullptr) return;
    k.hasMac = true;
    std::memcpy(k.mac, mac, sizeof k.mac);
}

}  // namespace

void Sightings::AddSender(Sighting& s, platform::Ipv4 from, unsigned arrivedOn, long long ms,
                          bool counts, const std::uint8_t* mac) {
    ++s.replies;
    for (Sender& k : s.senders) {
        if (k.from == from && k.arrivedOn == arrivedOn) {
            ++k.replies;
            NoteMac(k, mac);
            return;
        }
    }
    if (s.senders.size() >= kMaxSenders) {
        s.sendersCut = true;
        return;
    }
    // One address on two links is two devices, whatever address their replies came from.
    ++s.hosts;
    s.senders.push_back(Sender{from, arrivedOn, ms, 1, counts});
    NoteMac(s.senders.back(), mac);
}

void Sightings::Uncount(std::uint32_t number) {
    if (uncounted.size() < kMaxUncounted) {
        // At the limit, an address already in the set changes nothing; only a new one marks the
        // count as a lower bound.
        uncounted.insert(number);
    } else if (uncounted.count(number) == 0) {
        uncountedCut = true;
    }
}

void Sightings::MakeLatest(const char (&address)[kAddressTextSize]) {
    std::memcpy(latest, address, sizeof latest);
    latest[sizeof latest - 1] = '\0';
    // Only one record can be held back, so a new latest address drops the old one's senders and
    // leaves just its number counted.
    if (holding && std::strcmp(held.address, latest) != 0) {
        holding = false;
        Uncount(Number(held.address));
    }
}

void Sightings::Note(const char (&address)[kAddressTextSize], platform::Ipv4 from,
                     unsigned arrivedOn, bool counts, const std::uint8_t* mac) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    const std::uint32_t number = Number(address);
    std::lock_guard<std::mutex> hold(lock);
    if (counts) {
        MakeLatest(address);
        latestArrivedOn = arrivedOn;
    }
    auto at = byAddress.find(number);
    if (at == byAddress.end() && (seen.size() < kMaxAddresses || kept.count(number) != 0)) {
        Sighting s;
        std::memcpy(s.address, address, sizeof s.address);
        s.address[sizeof s.address - 1] = '\0';
        s.firstMs = ms;
        at = byAddress.emplace(number, seen.size()).first;
        seen.push_back(s);
    }
    if (at != byAddress.end()) {
        Sighting& s = seen[at->second];
        const std::size_t before = s.senders.size();
        AddSender(s, from, arrivedOn, ms, counts, mac);
        if (s.senders.size() > before) {
            order.push_back(
                Key{static_cast<std::uint32_t>(at->second), static_cast<std::uint32_t>(before)});
        }
        return;
    }
    // Past the bound: the latest reply that counted is held back, since the run may act on
    // it; every other address is only counted.
    if (!(holding && std::strcmp(held.address, address) == 0)) {
        if (!counts) {
            Uncount(number);
            return;
        }
        held = Sighting{};
        std::memcpy(held.address, latest, sizeof held.address);
        held.firstMs = ms;
        holding = true;
        uncounted.erase(number);
    }
    AddSender(held, from, arrivedOn, ms, counts, mac);
}

void Sightings::TakeLatest(char (&out)[kAddressTextSize], unsigned* arrivedOn) {
    std::lock_guard<std::mutex> hold(lock);
    std::memcpy(out, latest, sizeof out);
    if (arrivedOn != nullptr) *arrivedOn = latestArrivedOn;
    if (!holding) return;
    // The run acts on this address: its record is kept from now on.
    holding = false;
    const std::uint32_t number = Number(held.address);
    kept.insert(number);
    byAddress.emplace(number, seen.size());
    // These senders enter order only now, so Since reports them after senders already listed, even
    // ones first heard later. The keys use seen.size() as the record's index, so they must be made
    // before the push_back.
    for (std::size_t k = 0; k < held.senders.size(); ++k) {
        order.push_back(
            Key{static_cast<std::uint32_t>(seen.size()), static_cast<std::uint32_t>(k)});
    }
    seen.push_back(held);
}

std::vector<Sighting> Sightings::Snapshot() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
}

std::size_t Sightings::Count() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
}

std::vector<NewSender> Sightings::Since(std::size_t& cursor) const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<NewSender> out;
    for (; cursor < order.size(); ++cursor) {
        const Sighting& s = seen[order[cursor].record];
        NewSender n;
        std::memcpy(n.address, s.address, sizeof n.address);
        n.sender = s.senders[order[cursor].sender];
        n.number = order[cursor].sender + 1;
        n.firstFrom = s.senders[0].from;
        n.firstArrivedOn = s.senders[0].arrivedOn;
        out.push_back(n);
    }
    return out;
}

std::size_t Sightings::NotKept(bool* atLeast) const {
    std::lock_guard<std::mutex> hold(lock);
    if (atLeast != nullptr) *atLeast = uncountedCut;
    return uncounted.size() + (holding ? 1 : 0);
}

}  // namespace gateway
