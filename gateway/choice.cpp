#include "gateway/choice.h"

#include <cstring>

namespace gateway {

bool NamesInterface(const platform::Interface& f, const std::string& word) {
    if (word == f.name || (f.id[0] != '\0' && word == f.id)) return true;
    platform::Ipv4 a{};
    return platform::ParseIpv4(word.c_str(), a) && a == f.address;
}

void Sightings::Note(const char (&address)[kAddressTextSize], platform::Ipv4 from,
                     unsigned arrivedOn) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::lock_guard<std::mutex> hold(lock);
    for (Sighting& s : seen) {
        if (std::strcmp(s.address, address) == 0) {
            ++s.replies;
            return;
        }
    }
    if (seen.size() >= kMaxAddresses) return;
    Sighting s;
    std::memcpy(s.address, address, sizeof s.address);
    s.address[sizeof s.address - 1] = '\0';
    s.from = from;
    s.arrivedOn = arrivedOn;
    s.firstMs = ms;
    s.replies = 1;
    seen.push_back(s);
}

std::vector<Sighting> Sightings::Snapshot() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
}

std::size_t Sightings::Count() const {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
}

}  // namespace gateway
