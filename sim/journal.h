// The simulator's records: JSON lines for the log and the wire capture, and the hex texts they
// carry. Every line is written whole and flushed at once, so a test may read the file at any time.
// Their strings are written with jsonout::Escape::Bytes, so a test reading them gets every byte
// a peer sent back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/datagrams.h"
#include "json/writer.h"
#include "platform/platform.h"

namespace sim {

using gateway::HexText;
// Reads hex of an even number of digits, either case: "aa01" -> {0xAA, 0x01}; "a", "zz" -> false.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>& out);

// "127.0.0.1" and, with a port, "127.0.0.1:50027".
using gateway::AddressText;
std::string EndpointText(platform::Ipv4 a, std::uint16_t port);

// A file of JSON lines, each one stamped with "t_ms", the time since the simulator started.
// Safe to call from every thread. A journal without a file takes the lines and drops them.
// A flood cannot fill the disk: the file stops at `limit` bytes. The first line that does not
// fit is replaced by one "log-full" line and every later line is left out; Close adds a
// "log-dropped" line with the count of lines and bytes left out (room for both is kept below
// the limit).
class Journal {
  public:
    using Clock = std::chrono::steady_clock;

    Journal(Clock::time_point start, const std::string& path, long long limit);
    ~Journal() { Close(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool IsOpen() const { return file != nullptr; }
    double Ms() const;
    // Starts a line (an object left open for its fields) with its time stamp and kind; hand it
    // back to Write.
    jsonout::Writer Line(std::string_view kind) const;
    void Write(const jsonout::Writer& line);
    // Tells of the lines dropped, if any (in the file and once on stderr), and closes the file.
    void Close();

    // Bytes kept below the limit for the "log-full" and "log-dropped" lines.
    static constexpr long long kNoticeRoom = 256;

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void Put(const std::string& text);

    const Clock::time_point start;
    const std::string path;
    const long long limit;
    std::unique_ptr<std::FILE, Closer> file;
    std::mutex lock;
    long long written = 0;
    long long droppedLines = 0;
    long long droppedBytes = 0;
};

}  // namespace sim
