// FrameCodec's Encode and Decode, in MB of payload per second, next to memcpy of the same bytes
// and to the byte-at-a-time codec that the unit tests hold as their oracle. Payloads of 128
// bytes of three kinds: random bytes, bytes that never need stuffing, and bytes that all do;
// and the link's own message, 7-byte motor reports. Decode takes whole frames, one chunk each,
// and the stream cut into 1024-byte chunks as the link receives it.
//
// Each iteration makes one pass of each of the three over the same bytes, one after the other,
// and each is timed on its own; the figures are the medians of those passes. So a machine that
// is busy for a while slows all three alike, and their ratios hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/table.h"
#include "link/frame_codec.h"
#include "link/motor_message.h"
#include "link/orv_socket.h"
#include "tests/frame_codec_oracle.h"

namespace {

using tcplink::FrameCodec;
using testing_support::FrameCodecOracle;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kPayloadSize = 128;
// Different payloads in turn, so that no branch predictor learns one of them by heart; all of
// them and their frames fit the first-level caches.
constexpr int kPayloads = 128;
constexpr int kReports = 1024;
constexpr int kChunk = tcplink::OrvSocket::kReceiveBufferSize;

struct Input {
    const char* name;
    const char* label;
};
constexpr Input kInputs[] = {
    {"random", "128 B of random bytes"},
    {"plain", "128 B of nothing to stuff"},
    {"stuffed", "128 B of only stuffed bytes"},
    {"reports", "7-byte motor reports"},
};

enum class Split { Whole, Chunks };
constexpr Split kSplits[] = {Split::Whole, Split::Chunks};
const char* SplitName(Split s) { return s == Split::Whole ? "whole" : "1024"; }
const char* SplitLabel(Split s) { return s == Split::Whole ? "whole frames" : "1024-byte chunks"; }

// The three contenders, in the order they run in each iteration, and their counters.
constexpr const char* kFast = "FrameCodec";
constexpr const char* kCopy = "memcpy";
constexpr const char* kOracle = "byte_at_a_time";

std::vector<Bytes> Payloads(const std::string& input) {
    if (input == "reports") {
        // Motor reports 1, 2, 3, ...: com 0x05, addr n, value n.
        std::vector<Bytes> out(kReports, Bytes(tcplink::MotorMessage::kSize));
        for (int n = 1; n <= kReports; ++n) {
            tcplink::MotorMessage m;
            m.com = 0x05;
            m.addr = static_cast<std::uint16_t>(n);
            m.value = n;
            m.Write(out[static_cast<std::size_t>(n - 1)].data());
        }
        return out;
    }
    static constexpr std::uint8_t kStuffed[] = {0x01, 0x03, 0x1A};
    std::mt19937 rng(0x5EED);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<Bytes> out(kPayloads, Bytes(kPayloadSize));
    for (Bytes& p : out) {
        for (std::uint8_t& b : p) {
            if (input == "stuffed") {
                b = kStuffed[any(rng) % 3];
                continue;
            }
            do {
                b = static_cast<std::uint8_t>(any(rng));
            } while (input == "plain" && (b == 0x01 || b == 0x03 || b == 0x1A));
        }
    }
    return out;
}

std::size_t PayloadBytes(const std::vector<Bytes>& payloads) {
    std::size_t n = 0;
    for (const Bytes& p : payloads) n += p.size();
    return n;
}

// Times passes of the three contenders, one after the other, and keeps every time.
class Passes {
  public:
    template <class Pass>
    void Time(int contender, Pass&& pass) {
        const auto start = Clock::now();
        pass();
        benchmark::ClobberMemory();
        ns[contender].push_back(
            std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }

    // Payload MB per second of each contender, from the median pass over `bytes`.
    void Report(benchmark::State& state, std::size_t bytes) {
        const char* names[] = {kFast, kCopy, kOracle};
        for (int c = 0; c < 3; ++c) {
            std::vector<double>& t = ns[c];
            if (t.empty()) return;
            std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2),
                             t.end());
            state.counters[names[c]] = static_cast<double>(bytes) / t[t.size() / 2] * 1e3;
        }
    }

  private:
    std::vector<double> ns[3];
};

void EncodeCase(benchmark::State& state, const std::string& input) {
    const std::vector<Bytes> payloads = Payloads(input);
    FrameCodec fc;
    // The fast codec must frame every payload as the oracle does before it is timed.
    for (const Bytes& p : payloads) {
        int size = 0;
        const std::uint8_t* f = fc.Encode(p.data(), static_cast<int>(p.size()), size);
        if (f == nullptr || Bytes(f, f + size) != FrameCodecOracle::Encode(p)) {
            state.SkipWithError("Encode differs from the oracle");
            return;
        }
    }
    std::uint8_t copy[kPayloadSize];
    Passes passes;
    for (auto _ : state) {
        passes.Time(0, [&] {
            for (const Bytes& p : payloads) {
                int size = 0;
                benchmark::DoNotOptimize(fc.Encode(p.data(), static_cast<int>(p.size()), size));
                benchmark::DoNotOptimize(size);
            }
        });
        passes.Time(1, [&] {
            for (const Bytes& p : payloads) {
                std::memcpy(copy, p.data(), p.size());
                benchmark::DoNotOptimize(copy);
                benchmark::ClobberMemory();
            }
        });
        passes.Time(2, [&] {
            for (const Bytes& p : payloads) {
                Bytes f = FrameCodecOracle::Encode(p);
                benchmark::DoNotOptimize(f.data());
            }
        });
    }
    passes.Report(state, PayloadBytes(payloads));
}

// Every message of one chunk, the way the link takes them; returns their payload bytes.
int DecodeChunk(FrameCodec& fc, const std::uint8_t* data, int len) {
    int bytes = 0;
    int index = 0;
    int size = 0;
    while (const std::uint8_t* msg = fc.Decode(data, index, len, size)) {
        benchmark::DoNotOptimize(msg);
        bytes += size;
    }
    return bytes;
}

void DecodeCase(benchmark::State& state, const std::string& input, Split split) {
    const std::vector<Bytes> payloads = Payloads(input);
    std::vector<Bytes> frames;
    Bytes stream;
    for (const Bytes& p : payloads) {
        frames.push_back(FrameCodecOracle::Encode(p));
        stream.insert(stream.end(), frames.back().begin(), frames.back().end());
    }
    // The chunks as Decode sees them: one frame each, or the stream cut every 1024 bytes.
    std::vector<std::pair<const std::uint8_t*, int>> chunks;
    if (split == Split::Whole) {
        for (const Bytes& f : frames) chunks.emplace_back(f.data(), static_cast<int>(f.size()));
    } else {
        for (std::size_t at = 0; at < stream.size(); at += kChunk) {
            const std::size_t n = std::min<std::size_t>(kChunk, stream.size() - at);
            chunks.emplace_back(stream.data() + at, static_cast<int>(n));
        }
    }
    FrameCodec fc;
    int decoded = 0;
    for (const auto& [data, len] : chunks) decoded += DecodeChunk(fc, data, len);
    if (static_cast<std::size_t>(decoded) != PayloadBytes(payloads)) {
        state.SkipWithError("Decode lost payload bytes");
        return;
    }
    FrameCodecOracle oracle;
    Bytes message;
    Bytes copy(stream.size());
    Passes passes;
    for (auto _ : state) {
        passes.Time(0, [&] {
            for (const auto& [data, len] : chunks) {
                benchmark::DoNotOptimize(DecodeChunk(fc, data, len));
            }
        });
        passes.Time(1, [&] {
            for (const auto& [data, len] : chunks) {
                std::memcpy(copy.data(), data, static_cast<std::size_t>(len));
                benchmark::DoNotOptimize(copy.data());
                benchmark::ClobberMemory();
            }
        });
        passes.Time(2, [&] {
            for (const auto& [data, len] : chunks) {
                for (int k = 0; k < len; ++k) {
                    if (oracle.Feed(data[k], message)) benchmark::DoNotOptimize(message.data());
                }
            }
        });
    }
    passes.Report(state, PayloadBytes(payloads));
}

std::string EncodeName(const Input& in) { return std::string("Encode/") + in.name; }

std::string DecodeName(const Input& in, Split split) {
    return std::string("Decode/") + in.name + "/" + SplitName(split);
}

void Declare(const bench::Setup&) {
    for (const Input& in : kInputs) {
        benchmark::RegisterBenchmark(EncodeName(in).c_str(),
                                     [in](benchmark::State& s) { EncodeCase(s, in.name); });
    }
    for (const Input& in : kInputs) {
        for (Split split : kSplits) {
            benchmark::RegisterBenchmark(
                DecodeName(in, split).c_str(),
                [in, split](benchmark::State& s) { DecodeCase(s, in.name, split); });
        }
    }
}

// One row: the codec's speed, the byte-at-a-time codec's and memcpy's, and the ratio to the
// byte-at-a-time codec, which the goal is set in.
bench::Row Compare(const bench::Results& r, const bench::Setup& setup, const std::string& figure,
                   const std::string& name, double goal) {
    const double fast = r.Counter(name, kFast);
    const double copy = r.Counter(name, kCopy);
    const double plain = r.Counter(name, kOracle);
    const double ratio = plain > 0 ? fast / plain : 0;
    bench::Row row;
    if (r.Get(name).error == bench::kDidNotRun) return row;
    row.figure = figure;
    row.measured = bench::Number(fast) + " MB/s";
    row.compared =
        "byte at a time " + bench::Number(plain) + " MB/s; memcpy " + bench::Number(copy) + " MB/s";
    row.ratio = bench::Times(ratio) + "; " + bench::Number(copy > 0 ? 100 * fast / copy : 0) +
                " % of memcpy";
    row.goal = "≥ " + bench::Times(goal) + " byte at a time";
    row.met = bench::Judge(setup, fast > 0 && ratio >= goal);
    return row;
}

std::vector<bench::Row> Summarize(const bench::Results& r, const bench::Setup& setup) {
    // Random payloads carry the speed goals; on every other input the fast codec must at
    // least keep up with the byte-at-a-time one.
    auto goal = [](const Input& in, double onRandom) {
        return std::string(in.name) == "random" ? onRandom : 1.0;
    };
    std::vector<bench::Row> rows;
    for (const Input& in : kInputs) {
        rows.push_back(
            Compare(r, setup, std::string("`Encode`, ") + in.label, EncodeName(in), goal(in, 6)));
    }
    for (const Input& in : kInputs) {
        for (Split split : kSplits) {
            rows.push_back(Compare(r, setup,
                                   std::string("`Decode`, ") + in.label + ", " + SplitLabel(split),
                                   DecodeName(in, split), goal(in, 5)));
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
