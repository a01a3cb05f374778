// FrameCodec's Encode and Decode, in MB of payload per second, next to memcpy of the same bytes
// (the limit) and to a plain byte-at-a-time codec written for speed: one pass over the bytes
// into a fixed buffer, a table lookup and no call per byte, no allocation. (The unit tests'
// oracle, written for clarity with std::vector, only checks here that every contender agrees
// before it is timed.) Payloads of 128 bytes of three kinds: random bytes, bytes that never
// need stuffing, and bytes that all do; and the link's own message, 7-byte motor reports.
// Decode takes whole frames, one chunk each, and a stream of at least 1 MiB cut into 1024-byte
// chunks as the link receives it, all the messages of a chunk in one call as the link takes them.
//
// Each iteration makes one pass of each of the three over the same bytes, one after the other,
// and each is timed on its own; the figures are the medians of those passes. So a machine that
// is busy for a while slows all three alike, and their ratios hold. FrameCodec runs on the CPU
// path it picks for this machine, which the table names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The path every timed FrameCodec is made on.
FrameCodec::CpuPath timedPath = FrameCodec::FastestPath();

constexpr int kPayloadSize = 128;
// Different payloads in turn, so that no branch predictor learns one of them by heart; all of
// them and their frames fit the first-level caches.
constexpr int kPayloads = 128;
constexpr int kReports = 1024;
constexpr int kChunk = tcplink::OrvSocket::kReceiveBufferSize;
// The stream that Decode takes in 1024-byte chunks: frames of further payloads of the same kind
// up to this size.
constexpr std::size_t kStreamBytes = 1 << 20;
// Every message a 1024-byte chunk can hold: each takes at least its start and end byte.
constexpr int kMostPerChunk = kChunk / 2;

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
const char* SplitLabel(Split s) {
    return s == Split::Whole ? "whole frames" : "a 1 MiB stream in 1024-byte chunks";
}

// The three contenders, in the order they run in each iteration, and their counters.
constexpr const char* kFast = "FrameCodec";
constexpr const char* kCopy = "memcpy";
constexpr const char* kLoop = "byte_loop";

// `count` payloads of the kind `input` (0: kPayloads 128-byte ones, kReports reports); each
// next call of the same kind goes on with different bytes.
std::vector<Bytes> Payloads(const std::string& input, int count = 0, int from = 0) {
    if (input == "reports") {
        // Motor reports 1, 2, 3, ...: com 0x05, addr n, value n.
        if (count == 0) count = kReports;
        std::vector<Bytes> out(static_cast<std::size_t>(count),
                               Bytes(tcplink::MotorMessage::kSize));
        for (int n = 1; n <= count; ++n) {
            tcplink::MotorMessage m;
            m.com = 0x05;
            m.addr = static_cast<std::uint16_t>(from + n);
            m.value = from + n;
            m.Write(out[static_cast<std::size_t>(n - 1)].data());
        }
        return out;
    }
    static constexpr std::uint8_t kStuffed[] = {0x01, 0x03, 0x1A};
    std::mt19937 rng(static_cast<std::uint32_t>(0x5EED + from));
    std::uniform_int_distribution<int> any(0, 255);
    if (count == 0) count = kPayloads;
    std::vector<Bytes> out(static_cast<std::size_t>(count), Bytes(kPayloadSize));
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

// The plain codec: byte at a time, as fast as a byte loop goes.
class ByteLoop {
  public:
    ByteLoop() {
        kind[FrameCodec::kStartByte] = kStart;
        kind[FrameCodec::kEndByte] = kEnd;
        kind[FrameCodec::kEscapeByte] = kEscape;
    }

    // The frame of data[0..len) in the fixed buffer; its size. Without a branch on the bytes:
    // random payloads would mispredict one on every stuffed byte.
    int Encode(const std::uint8_t* data, int len) {
        std::uint8_t* o = tx;
        *o++ = FrameCodec::kStartByte;
        for (int k = 0; k < len; ++k) {
            const std::uint8_t b = data[k];
            const int stuffed = kind[b] != 0;
            o[0] = stuffed ? FrameCodec::kEscapeByte : b;
            o[1] = static_cast<std::uint8_t>(b + FrameCodec::kEscapeOffset);
            o += 1 + stuffed;
        }
        *o++ = FrameCodec::kEndByte;
        return static_cast<int>(o - tx);
    }
    const std::uint8_t* Frame() const { return tx; }

    // The receive table a byte at a time; `deliver(msg, size)` for every message.
    template <class Deliver>
    void Decode(const std::uint8_t* data, int len, Deliver&& deliver) {
        for (int k = 0; k < len; ++k) {
            const std::uint8_t b = data[k];
            if (!inFrame) {
                if (b == FrameCodec::kStartByte) {
                    inFrame = true;
                    escaped = false;
                }
                continue;
            }
            switch (kind[b]) {
                case 0:
                    rx[count++] =
                        escaped ? static_cast<std::uint8_t>(b - FrameCodec::kEscapeOffset) : b;
                    escaped = false;
                    if (count > FrameCodec::kMaxPayload) {
                        count = 0;
                        inFrame = false;
                    }
                    break;
                case kEscape:
                    escaped = true;
                    break;
                case kEnd:
                    deliver(rx, count);
                    count = 0;
                    inFrame = false;
                    break;
                default:
                    count = 0;
                    inFrame = false;
                    break;
            }
        }
    }

  private:
    static constexpr std::uint8_t kStart = 1, kEnd = 2, kEscape = 3;
    std::uint8_t kind[256] = {};
    std::uint8_t tx[FrameCodec::kMaxFrame];
    std::uint8_t rx[FrameCodec::kMaxPayload + 1];
    int count = 0;
    bool inFrame = false;
    bool escaped = false;
};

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
        const char* names[] = {kFast, kCopy, kLoop};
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
    FrameCodec fc(timedPath);
    ByteLoop loop;
    // Both codecs must frame every payload as the oracle does before they are timed.
    for (const Bytes& p : payloads) {
        int size = 0;
        const std::uint8_t* f = fc.Encode(p.data(), static_cast<int>(p.size()), size);
        const Bytes expected = FrameCodecOracle::Encode(p);
        const int n = loop.Encode(p.data(), static_cast<int>(p.size()));
        if (f == nullptr || Bytes(f, f + size) != expected ||
            Bytes(loop.Frame(), loop.Frame() + n) != expected) {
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
                benchmark::DoNotOptimize(loop.Encode(p.data(), static_cast<int>(p.size())));
                benchmark::ClobberMemory();
            }
        });
    }
    passes.Report(state, PayloadBytes(payloads));
}

// Every message of one chunk, the way the link takes them; returns their payload bytes.
int DecodeChunk(FrameCodec& fc, const std::uint8_t* data, int len) {
    FrameCodec::Message msgs[kMostPerChunk];
    int bytes = 0;
    int index = 0;
    while (index < len) {
        const int n = fc.Decode(data, index, len, msgs, kMostPerChunk);
        for (int k = 0; k < n; ++k) {
            benchmark::DoNotOptimize(msgs[k].data);
            bytes += msgs[k].size;
        }
    }
    return bytes;
}

int LoopChunk(ByteLoop& loop, const std::uint8_t* data, int len) {
    int bytes = 0;
    loop.Decode(data, len, [&](const std::uint8_t* msg, int size) {
        benchmark::DoNotOptimize(msg);
        bytes += size;
    });
    return bytes;
}

void DecodeCase(benchmark::State& state, const std::string& input, Split split) {
    std::vector<Bytes> payloads = Payloads(input);
    if (split == Split::Chunks) {
        // Further payloads of the same kind until their frames make the whole stream.
        std::size_t framed = 0;
        for (const Bytes& p : payloads) framed += FrameCodecOracle::Encode(p).size();
        while (framed < kStreamBytes) {
            for (Bytes& p : Payloads(input, 0, static_cast<int>(payloads.size()))) {
                framed += FrameCodecOracle::Encode(p).size();
                payloads.push_back(std::move(p));
            }
        }
    }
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
    FrameCodec fc(timedPath);
    ByteLoop loop;
    int decoded = 0;
    int looped = 0;
    for (const auto& [data, len] : chunks) {
        decoded += DecodeChunk(fc, data, len);
        looped += LoopChunk(loop, data, len);
    }
    if (static_cast<std::size_t>(decoded) != PayloadBytes(payloads) || looped != decoded) {
        state.SkipWithError("Decode lost payload bytes");
        return;
    }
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
                benchmark::DoNotOptimize(LoopChunk(loop, data, len));
            }
        });
    }
    passes.Report(state, PayloadBytes(payloads));
}

std::string EncodeName(const Input& in) { return std::string("Encode/") + in.name; }

std::string DecodeName(const Input& in, Split split) {
    return std::string("Decode/") + in.name + "/" + SplitName(split);
}

// VENDREL_CODEC_PATH=SSE2 (or portable, SSSE3, AVX2, AVX2+BMI2, NEON) times that path instead of
// the one the codec picks, where this machine has it.
void ChoosePath() {
    const char* wanted = std::getenv("VENDREL_CODEC_PATH");
    if (wanted == nullptr) return;
    for (FrameCodec::CpuPath p : FrameCodec::kEveryPath) {
        if (std::string(wanted) == FrameCodec::PathName(p) && FrameCodec::HasPath(p)) {
            timedPath = p;
            return;
        }
    }
    std::fprintf(stderr, "VENDREL_CODEC_PATH=%s: no such path here; timing %s\n", wanted,
                 FrameCodec::PathName(timedPath));
}

void Declare(const bench::Setup&) {
    ChoosePath();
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

// One row: the codec's speed, the byte loop's and memcpy's, and the ratio to the byte loop,
// which the goal is set in.
bench::Row Compare(const bench::Results& r, const bench::Setup& setup, const std::string& figure,
                   const std::string& name, double goal) {
    const double fast = r.Counter(name, kFast);
    const double copy = r.Counter(name, kCopy);
    const double plain = r.Counter(name, kLoop);
    const double ratio = plain > 0 ? fast / plain : 0;
    bench::Row row;
    if (r.Get(name).error == bench::kDidNotRun) return row;
    row.figure = figure;
    row.measured = bench::Number(fast) + " MB/s";
    row.compared =
        "byte loop " + bench::Number(plain) + " MB/s; memcpy " + bench::Number(copy) + " MB/s";
    row.ratio = bench::Times(ratio) + "; " + bench::Number(copy > 0 ? 100 * fast / copy : 0) +
                " % of memcpy";
    row.goal = "≥ " + bench::Times(goal) + " byte loop";
    row.met = bench::Judge(setup, fast > 0 && ratio >= goal);
    return row;
}

// The goals, in multiples of the byte loop: Encode on each input; Decode on the stream (on
// whole frames it must at least keep up).
double EncodeGoal(const Input& in) {
    const std::string name = in.name;
    return name == "random" ? 8 : name == "stuffed" ? 10 : name == "reports" ? 1.5 : 1;
}

double DecodeGoal(const Input& in, Split split) {
    if (split == Split::Whole) return 1;
    const std::string name = in.name;
    return name == "random" ? 6 : name == "plain" ? 10 : name == "stuffed" ? 6 : 2.5;
}

std::vector<bench::Row> Summarize(const bench::Results& r, const bench::Setup& setup) {
    std::vector<bench::Row> rows;
    bench::Row path;
    path.figure = "Frame codec: the CPU path `Encode` and `Decode` took";
    path.measured = FrameCodec::PathName(timedPath);
    path.compared = "this CPU and build also run:";
    for (FrameCodec::CpuPath p : FrameCodec::kEveryPath) {
        if (FrameCodec::HasPath(p) && p != timedPath)
            path.compared += std::string(" ") + FrameCodec::PathName(p);
    }
    path.ratio = "—";
    path.goal = "—";
    rows.push_back(path);
    for (const Input& in : kInputs) {
        rows.push_back(Compare(r, setup, std::string("`Encode`, ") + in.label, EncodeName(in),
                               EncodeGoal(in)));
    }
    for (const Input& in : kInputs) {
        for (Split split : kSplits) {
            rows.push_back(Compare(r, setup,
                                   std::string("`Decode`, ") + in.label + ", " + SplitLabel(split),
                                   DecodeName(in, split), DecodeGoal(in, split)));
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
