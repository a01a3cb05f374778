#include "sim/journal.h"

#include <charconv>

namespace sim {

// An odd length fails before `out` is touched; a bad pair fails later and leaves the bytes read so
// far in it.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // from_chars takes no sign or prefix for an unsigned value: two digits or nothing.
        std::uint8_t b = 0;
        const char* pair = text.data() + i;
        auto [end, ec] = std::from_chars(pair, pair + 2, b, 16);
        if (ec != std::errc{} || end != pair + 2) return false;
        out.push_back(b);
    }
    return true;
}

std::string EndpointText(platform::Ipv4 a, std::uint16_t port) {
    return AddressText(a) + ":" + std::to_string(port);
}

Journal::Journal(Clock::time_point start, const std::string& path, long long limit)
    : start(start), path(path), limit(limit) {
    if (!path.empty()) file.reset(std::fopen(path.c_str(), "w"));
}

double Journal::Ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

jsonout::Writer Journal::Line(std::string_view kind) const {
    jsonout::Writer line(jsonout::Escape::Bytes);
    line.Object().Tenths("t_ms", Ms()).Str("kind", kind);
    return line;
}

void Journal::Write(const jsonout::Writer& line) {
    if (!file) return;
    const std::string text = line.Line();
    const auto size = static_cast<long long>(text.size());
    std::lock_guard<std::mutex> hold(lock);
    if (!file) return;
    // Once one line has not fitted, no later one goes in: the file is a whole beginning.
    if (droppedLines > 0 || written + size > limit - kNoticeRoom) {
        if (droppedLines++ == 0) Put(Line("log-full").Int("limit", limit).Line());
        droppedBytes += size;
        return;
    }
    Put(text);
}

// The caller holds the lock. Notices count towards `written` too.
void Journal::Put(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::fflush(file.get());
    written += static_cast<long long>(text.size());
}

void Journal::Close() {
    std::lock_guard<std::mutex> hold(lock);
    if (!file) return;
    if (droppedLines > 0) {
        Put(Line("log-dropped").Int("lines", droppedLines).Int("bytes", droppedBytes).Line());
        std::fprintf(stderr,
                     "vendrel-sim: %s reached its limit of %lld bytes; %lld lines (%lld bytes) "
                     "were left out\n",
                     path.c_str(), limit, droppedLines, droppedBytes);
    }
    file.reset();
}

}  // namespace sim
