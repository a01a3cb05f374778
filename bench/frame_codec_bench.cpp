// FrameCodec's Encode and Decode, in MB of payload per second, next to memcpy of the same bytes
// (the limit) and to a plain byte-at-a-time codec written for speed: one pass over the bytes
// into a fixed buffer, a table lookup and no call per byte, no allocation, its state in locals.
// (The unit tests' oracle, written for clarity with std::vector, only checks here that every
// contender agrees before it is timed.) Payloads of 128 bytes of three kinds: random bytes,
// bytes that never need stuffing, and bytes that all do; and the link's own message, 7-byte
// motor reports. Decode takes whole frames, one chunk each, and a stream of at least 1 MiB cut
// into 1024-byte chunks as the link receives it, all the messages of a chunk in one call as the
// link takes them (and, for the reports, one message a call as well).
//
// Encode has two byte loops, one without a branch on the bytes and one with it, since which is
// faster depends on the CPU; its ratios are to the faster of them on each row.
//
// Each iteration makes one pass of each contender, one after the other, and each is timed on
// its own; the figures are the medians of those passes. So a machine that is busy for a while
// slows them all alike, and their ratios hold. Every pass over payloads or whole frames meets
// bytes it has not seen: before it, untimed, the next of many different sets is copied into
// the same buffers (a predictor that learnt one set by heart would flatter the code whose
// branches it learnt). The one row that replays a set says so. FrameCodec runs on the CPU path
// it picks for this machine, which the table names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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
#include "tests/support/frame_codec_oracle.h"

namespace {

using tcplink::FrameCodec;
using testing_support::FrameCodecOracle;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The path every timed FrameCodec is made on.
FrameCodec::CpuPath timedPath = FrameCodec::FastestPath();

constexpr int kPayloadSize = 128;
// A set of payloads that one pass takes; a set and its frames fit the first-level caches.
constexpr int kPayloads = 128;
constexpr int kReports = 1024;
// Sets of payloads (or of their frames) that the passes take in turn, each copied into the
// pass's buffers before it: a set comes back after kSets passes of each contender, megabytes of
// other bytes later, more than any branch predictor remembers. Prime to the three or four
// passes of an iteration, so that every contender meets every set in turn.
constexpr int kSets = 65;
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
constexpr const Input& kReportsInput = kInputs[3];

// How Decode is fed: whole frames, one chunk each; or the stream in chunks, every message of a
// chunk in one call (as the link takes them) or one message a call (Each: the reports only).
enum class Split { Whole, Chunks, Each };
constexpr Split kSplits[] = {Split::Whole, Split::Chunks};
const char* SplitName(Split s) {
    return s == Split::Whole ? "whole" : s == Split::Chunks ? "1024" : "1024/each";
}
const char* SplitLabel(Split s) {
    return s == Split::Whole    ? "whole frames"
           : s == Split::Chunks ? "a 1 MiB stream in 1024-byte chunks"
                                : "a 1 MiB stream in 1024-byte chunks, one message a call";
}

// The three contenders, in the order they run in each iteration, and their counters.
constexpr const char* kFast = "FrameCodec";
constexpr const char* kCopy = "memcpy";
constexpr const char* kLoop = "byte_loop";
// Encode only: the byte loop with a branch on each byte; the rows divide by the faster loop.
constexpr const char* kBranchy = "branchy_loop";

// Motor reports from + 1, from + 2, ...: com 0x05, addr n, value n + shift.
std::vector<Bytes> Reports(int count, int from, int shift) {
    std::vector<Bytes> out(static_cast<std::size_t>(count), Bytes(tcplink::MotorMessage::kSize));
    for (int n = from + 1; n <= from + count; ++n) {
        tcplink::MotorMessage m;
        m.com = 0x05;
        m.addr = static_cast<std::uint16_t>(n);
        m.value = n + shift;
        m.Write(out[static_cast<std::size_t>(n - from - 1)].data());
    }
    return out;
}

// `count` payloads of the kind `input`, the `from`-th on: calls with different `from` give
// different bytes.
std::vector<Bytes> Payloads(const std::string& input, int count, int from) {
    if (input == "reports") return Reports(count, from, 0);
    static constexpr std::uint8_t kStuffed[] = {0x01, 0x03, 0x1A};
    std::mt19937 rng(static_cast<std::uint32_t>(0x5EED + from));
    std::uniform_int_distribution<int> any(0, 255);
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

// The receive table's kinds of byte, for the byte loop: one look-up a byte.
constexpr std::uint8_t kData = 0, kStart = 1, kEnd = 2, kEscape = 3;

constexpr std::array<std::uint8_t, 256> MakeKinds() {
    std::array<std::uint8_t, 256> kind{};
    kind[FrameCodec::kStartByte] = kStart;
    kind[FrameCodec::kEndByte] = kEnd;
    kind[FrameCodec::kEscapeByte] = kEscape;
    return kind;
}
constexpr std::array<std::uint8_t, 256> kKind = MakeKinds();

// The plain codec: byte at a time, as fast as a byte loop goes, written as a C programmer who
// cares about speed writes one.
class ByteLoop {
  public:
    // The frame of data[0..len) in the fixed buffer; its size. Without a branch on the bytes:
    // random payloads would mispredict one on every stuffed byte.
    int Encode(const std::uint8_t* data, int len) {
        std::uint8_t* o = tx;
        *o++ = FrameCodec::kStartByte;
        for (int k = 0; k < len; ++k) {
            const std::uint8_t b = data[k];
            const int stuffed = kKind[b] != kData;
            o[0] = stuffed ? FrameCodec::kEscapeByte : b;
            o[1] = static_cast<std::uint8_t>(b + FrameCodec::kEscapeOffset);
            o += 1 + stuffed;
        }
        *o++ = FrameCodec::kEndByte;
        return static_cast<int>(o - tx);
    }
    // The same frame with a branch on each byte, the loop most C programmers write: on a CPU
    // whose predictor and store bandwidth favour it (stuffed bytes are rare in random
    // payloads) it beats the loop above, so the encode rows time both and take the faster.
    int EncodeBranchy(const std::uint8_t* data, int len) {
        std::uint8_t* o = tx;
        *o++ = FrameCodec::kStartByte;
        for (int k = 0; k < len; ++k) {
            const std::uint8_t b = data[k];
            if (kKind[b] != kData) {
                *o++ = FrameCodec::kEscapeByte;
                *o++ = static_cast<std::uint8_t>(b + FrameCodec::kEscapeOffset);
            } else {
                *o++ = b;
            }
        }
        *o++ = FrameCodec::kEndByte;
        return static_cast<int>(o - tx);
    }
    const std::uint8_t* Frame() const { return tx; }

    // The receive table a byte at a time; `deliver(msg, size)` for every message. The state
    // lives in locals for the whole chunk and is written back once: every payload byte is a
    // byte store, which may alias any member, so state kept in members would be stored and
    // loaded again on every byte. Inside a frame the bytes up to the next start or end byte go
    // in a loop of their own, bounded by the room left below the payload limit, so that the
    // limit is checked once when it ends rather than on every byte.
    template <class Deliver>
    void Decode(const std::uint8_t* data, int len, Deliver&& deliver) {
        std::uint8_t* const buf = rx;
        int count = rxCount;
        bool inFrame = rxInFrame;
        bool escaped = rxEscaped;
        int k = 0;
        while (k < len) {
            if (!inFrame) {
                while (k < len && data[k] != FrameCodec::kStartByte) ++k;
                if (k == len) break;
                ++k;
                inFrame = true;
                escaped = false;
                continue;
            }
            const int stop = k + std::min(len - k, FrameCodec::kMaxPayload + 1 - count);
            for (; k < stop; ++k) {
                const std::uint8_t b = data[k];
                const std::uint8_t kind = kKind[b];
                if (kind == kData) {
                    buf[count++] =
                        escaped ? static_cast<std::uint8_t>(b - FrameCodec::kEscapeOffset) : b;
                    escaped = false;
                } else if (kind == kEscape) {
                    escaped = true;
                } else {
                    break;
                }
            }
            if (count > FrameCodec::kMaxPayload) {
                count = 0;
                inFrame = false;
                continue;
            }
            // The room taken up (escapes count as bytes read), or the chunk's end.
            if (k == stop) continue;
            // An end byte ends the message; a start byte inside a frame spoils it.
            if (kKind[data[k++]] == kEnd) deliver(buf, count);
            count = 0;
            inFrame = false;
        }
        rxCount = count;
        rxInFrame = inFrame;
        rxEscaped = escaped;
    }

  private:
    std::uint8_t tx[FrameCodec::kMaxFrame];
    std::uint8_t rx[FrameCodec::kMaxPayload + 1];
    int rxCount = 0;
    bool rxInFrame = false;
    bool rxEscaped = false;
};

// Sets of inputs of one kind (payloads, or whole frames), each set different, and the buffers
// that a pass reads: Next copies the next set into them, untimed, so that each pass meets bytes
// at the same addresses that no pass has shown for kSets passes. With one set, every pass
// replays it.
class Fresh {
  public:
    explicit Fresh(std::vector<std::vector<Bytes>> sets) : sets(std::move(sets)) {
        std::size_t items = this->sets[0].size();
        std::vector<std::size_t> most(items);
        for (const auto& set : this->sets) {
            for (std::size_t k = 0; k < items; ++k) most[k] = std::max(most[k], set[k].size());
        }
        for (std::size_t k = 0; k < items; ++k) buffers.emplace_back(most[k]);
        current.resize(items);
        Copy(0);
    }

    void Next() {
        if (sets.size() > 1) Copy(next = (next + 1) % sets.size());
    }
    // The current set, in its buffers.
    const std::vector<std::pair<const std::uint8_t*, int>>& Items() const { return current; }
    const std::vector<std::vector<Bytes>>& Sets() const { return sets; }

  private:
    void Copy(std::size_t at) {
        const std::vector<Bytes>& set = sets[at];
        for (std::size_t k = 0; k < set.size(); ++k) {
            std::memcpy(buffers[k].data(), set[k].data(), set[k].size());
            current[k] = {buffers[k].data(), static_cast<int>(set[k].size())};
        }
    }

    std::vector<std::vector<Bytes>> sets;
    std::size_t next = 0;
    std::vector<Bytes> buffers;
    std::vector<std::pair<const std::uint8_t*, int>> current;
};

// `sets` sets of payloads of the kind `input` (one: a set replayed).
std::vector<std::vector<Bytes>> PayloadSets(const std::string& input, int sets) {
    std::vector<std::vector<Bytes>> out;
    for (int k = 0; k < sets; ++k) {
        // Each set of reports numbered 1 to 1024, as the link's motors are, half of them with
        // a byte to stuff (addresses 256 to 511 and 768 to 1023); their values differ from set
        // to set.
        out.push_back(input == "reports" ? Reports(kReports, 0, k * kReports)
                                         : Payloads(input, kPayloads, k * kPayloads));
    }
    return out;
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
        const char* names[] = {kFast, kCopy, kLoop, kBranchy};
        for (int c = 0; c < 4; ++c) {
            std::vector<double>& t = ns[c];
            if (t.empty()) return;
            std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2),
                             t.end());
            state.counters[names[c]] = static_cast<double>(bytes) / t[t.size() / 2] * 1e3;
        }
    }

  private:
    std::vector<double> ns[4];
};

// Encode of each payload of a set; `sets` 1 replays one set on every pass.
void EncodeCase(benchmark::State& state, const std::string& input, int sets) {
    Fresh fresh(PayloadSets(input, sets));
    FrameCodec fc(timedPath);
    ByteLoop loop;
    // Both codecs must frame every payload as the oracle does before they are timed.
    for (const std::vector<Bytes>& set : fresh.Sets()) {
        for (const Bytes& p : set) {
            int size = 0;
            const std::uint8_t* f = fc.Encode(p.data(), static_cast<int>(p.size()), size);
            const Bytes expected = FrameCodecOracle::Encode(p);
            const int n = loop.Encode(p.data(), static_cast<int>(p.size()));
            const bool table = Bytes(loop.Frame(), loop.Frame() + n) == expected;
            const int b = loop.EncodeBranchy(p.data(), static_cast<int>(p.size()));
            if (f == nullptr || Bytes(f, f + size) != expected || !table ||
                Bytes(loop.Frame(), loop.Frame() + b) != expected) {
                state.SkipWithError("Encode differs from the oracle");
                return;
            }
        }
    }
    std::uint8_t copy[kPayloadSize];
    Passes passes;
    for (auto _ : state) {
        fresh.Next();
        passes.Time(0, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                int size = 0;
                benchmark::DoNotOptimize(fc.Encode(data, len, size));
                benchmark::DoNotOptimize(size);
            }
        });
        fresh.Next();
        passes.Time(1, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                std::memcpy(copy, data, static_cast<std::size_t>(len));
                benchmark::DoNotOptimize(copy);
                benchmark::ClobberMemory();
            }
        });
        fresh.Next();
        passes.Time(2, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                benchmark::DoNotOptimize(loop.Encode(data, len));
                benchmark::ClobberMemory();
            }
        });
        fresh.Next();
        passes.Time(3, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                benchmark::DoNotOptimize(loop.EncodeBranchy(data, len));
                benchmark::ClobberMemory();
            }
        });
    }
    passes.Report(state, PayloadBytes(fresh.Sets()[0]));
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

// The same, one message a call.
int DecodeEach(FrameCodec& fc, const std::uint8_t* data, int len) {
    int bytes = 0;
    int index = 0;
    int size = 0;
    while (const std::uint8_t* msg = fc.Decode(data, index, len, size)) {
        benchmark::DoNotOptimize(msg);
        bytes += size;
    }
    return bytes;
}

// Not inlined, so that the byte loop's code is one function to read in the disassembly.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int LoopChunk(ByteLoop& loop, const std::uint8_t* data, int len) {
    int bytes = 0;
    loop.Decode(data, len, [&](const std::uint8_t* msg, int size) {
        benchmark::DoNotOptimize(msg);
        bytes += size;
    });
    return bytes;
}

// The chunks that Decode takes: kSets sets of whole frames, one chunk each, or one stream of
// at least kStreamBytes cut every 1024 bytes (a megabyte, which no pass meets twice).
Fresh DecodeInput(const std::string& input, Split split) {
    std::vector<std::vector<Bytes>> sets;
    if (split == Split::Whole) {
        for (const std::vector<Bytes>& set : PayloadSets(input, kSets)) {
            std::vector<Bytes> frames;
            for (const Bytes& p : set) frames.push_back(FrameCodecOracle::Encode(p));
            sets.push_back(std::move(frames));
        }
        return Fresh(std::move(sets));
    }
    Bytes stream;
    for (int from = 0; stream.size() < kStreamBytes; from += kPayloads) {
        for (const Bytes& p : Payloads(input, kPayloads, from)) {
            const Bytes f = FrameCodecOracle::Encode(p);
            stream.insert(stream.end(), f.begin(), f.end());
        }
    }
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < stream.size(); at += kChunk) {
        const std::size_t n = std::min<std::size_t>(kChunk, stream.size() - at);
        chunks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    sets.push_back(std::move(chunks));
    return Fresh(std::move(sets));
}

using Messages = std::vector<Bytes>;

// The messages in `chunks` as the oracle takes them out.
Messages OracleMessages(const std::vector<Bytes>& chunks) {
    FrameCodecOracle oracle;
    Messages out;
    for (const Bytes& c : chunks) {
        for (std::uint8_t b : c) {
            Bytes m;
            if (oracle.Feed(b, m)) out.push_back(std::move(m));
        }
    }
    return out;
}

// The same as FrameCodec takes them out, every message of a chunk in one call or one a call.
Messages CodecMessages(FrameCodec& fc, const std::vector<Bytes>& chunks, Split split) {
    Messages out;
    for (const Bytes& c : chunks) {
        const int len = static_cast<int>(c.size());
        int index = 0;
        if (split == Split::Each) {
            int size = 0;
            while (const std::uint8_t* m = fc.Decode(c.data(), index, len, size))
                out.emplace_back(m, m + size);
            continue;
        }
        FrameCodec::Message msgs[kMostPerChunk];
        while (index < len) {
            const int n = fc.Decode(c.data(), index, len, msgs, kMostPerChunk);
            for (int k = 0; k < n; ++k) out.emplace_back(msgs[k].data, msgs[k].data + msgs[k].size);
        }
    }
    return out;
}

// And as the byte loop does.
Messages LoopMessages(ByteLoop& loop, const std::vector<Bytes>& chunks) {
    Messages out;
    for (const Bytes& c : chunks) {
        loop.Decode(c.data(), static_cast<int>(c.size()),
                    [&](const std::uint8_t* m, int size) { out.emplace_back(m, m + size); });
    }
    return out;
}

// The byte loop's edges, which the timed streams never reach: an overlong frame and the bytes
// after it, a start byte inside a frame, an escape before the end byte, a frame cut between
// an escape and its byte.
bool ByteLoopAgreesOnEdges() {
    Bytes overlong = {0x01};
    overlong.insert(overlong.end(), FrameCodec::kMaxPayload + 1, 0x20);
    overlong.insert(overlong.end(), {0x03, 0x01, 0x05, 0x03});
    const std::vector<Bytes> chunks = {overlong,
                                       {0x01, 0x05, 0x01, 0x06, 0x03, 0x01, 0x07, 0x1A},
                                       {0x03, 0x01, 0x08, 0x1A},
                                       {0x41, 0x03}};
    ByteLoop loop;
    return LoopMessages(loop, chunks) == OracleMessages(chunks);
}

std::size_t Sizes(const Messages& messages) {
    std::size_t n = 0;
    for (const Bytes& m : messages) n += m.size();
    return n;
}

void DecodeCase(benchmark::State& state, const std::string& input, Split split) {
    Fresh fresh = DecodeInput(input, split);
    FrameCodec fc(timedPath);
    ByteLoop loop;
    const auto decode = split == Split::Each ? DecodeEach : DecodeChunk;
    // Both must take every message out of every set as the oracle does before they are timed.
    if (!ByteLoopAgreesOnEdges()) {
        state.SkipWithError("the byte loop differs from the oracle");
        return;
    }
    for (const std::vector<Bytes>& set : fresh.Sets()) {
        const Messages expected = OracleMessages(set);
        if (CodecMessages(fc, set, split) != expected || LoopMessages(loop, set) != expected) {
            state.SkipWithError("Decode differs from the oracle");
            return;
        }
    }
    Bytes copy(static_cast<std::size_t>(std::max(kChunk, FrameCodec::kMaxFrame)));
    Passes passes;
    for (auto _ : state) {
        fresh.Next();
        passes.Time(0, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                benchmark::DoNotOptimize(decode(fc, data, len));
            }
        });
        fresh.Next();
        passes.Time(1, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                std::memcpy(copy.data(), data, static_cast<std::size_t>(len));
                benchmark::DoNotOptimize(copy.data());
                benchmark::ClobberMemory();
            }
        });
        fresh.Next();
        passes.Time(2, [&] {
            for (const auto& [data, len] : fresh.Items()) {
                benchmark::DoNotOptimize(LoopChunk(loop, data, len));
            }
        });
    }
    passes.Report(state, Sizes(OracleMessages(fresh.Sets()[0])));
}

std::string EncodeName(const Input& in, bool replayed = false) {
    return std::string("Encode/") + in.name + (replayed ? "/replayed" : "");
}

std::string DecodeName(const Input& in, Split split) {
    return std::string("Decode/") + in.name + "/" + SplitName(split);
}

// VENDREL_CODEC_PATH=SSE2 (or portable, SSSE3, AVX2, AVX2+BMI2, AVX-512, NEON) times that path
// instead of the one the codec picks, where this machine has it.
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
                                     [in](benchmark::State& s) { EncodeCase(s, in.name, kSets); });
    }
    // What replaying one set every pass makes of the random payloads' figure.
    benchmark::RegisterBenchmark(EncodeName(kInputs[0], true).c_str(),
                                 [](benchmark::State& s) { EncodeCase(s, kInputs[0].name, 1); });
    for (const Input& in : kInputs) {
        for (Split split : kSplits) {
            benchmark::RegisterBenchmark(
                DecodeName(in, split).c_str(),
                [in, split](benchmark::State& s) { DecodeCase(s, in.name, split); });
        }
    }
    benchmark::RegisterBenchmark(
        DecodeName(kReportsInput, Split::Each).c_str(),
        [](benchmark::State& s) { DecodeCase(s, kReportsInput.name, Split::Each); });
}

// One row: the codec's speed, the byte loop's and memcpy's, and the ratio to the byte loop,
// which the goal is set in; a goal of 0 is none (the row is not judged).
bench::Row Compare(const bench::Results& r, const bench::Setup& setup, const std::string& figure,
                   const std::string& name, double goal) {
    const double fast = r.Counter(name, kFast);
    const double copy = r.Counter(name, kCopy);
    const double table = r.Counter(name, kLoop);
    // Encode rows have two byte loops; the ratio is to the faster of them.
    const double branchy = r.Counter(name, kBranchy);
    const double plain = std::max(table, branchy);
    const double ratio = plain > 0 ? fast / plain : 0;
    bench::Row row;
    if (r.Get(name).error == bench::kDidNotRun) return row;
    row.figure = figure;
    row.measured = bench::Number(fast) + " MB/s";
    row.compared = branchy > 0 ? "byte loop " + bench::Number(plain) + " MB/s (the " +
                                     (branchy > table ? "branchy" : "branch-free") + " one; the " +
                                     (branchy > table ? "branch-free" : "branchy") + " " +
                                     bench::Number(std::min(table, branchy)) + " MB/s)"
                               : "byte loop " + bench::Number(plain) + " MB/s";
    row.compared += "; memcpy " + bench::Number(copy) + " MB/s";
    row.ratio = bench::Times(ratio) + "; " + bench::Number(copy > 0 ? 100 * fast / copy : 0) +
                " % of memcpy";
    if (goal > 0) {
        row.goal = "≥ " + bench::Times(goal) + " byte loop";
        row.met = bench::Judge(setup, fast > 0 && ratio >= goal);
    } else {
        row.goal = "—";
    }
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
    if (split == Split::Each) return 1;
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
    rows.push_back(Compare(r, setup,
                           std::string("`Encode`, ") + kInputs[0].label +
                               ", replayed: the same set every pass (not judged)",
                           EncodeName(kInputs[0], true), 0));
    for (const Input& in : kInputs) {
        for (Split split : kSplits) {
            rows.push_back(Compare(r, setup,
                                   std::string("`Decode`, ") + in.label + ", " + SplitLabel(split),
                                   DecodeName(in, split), DecodeGoal(in, split)));
        }
    }
    rows.push_back(Compare(
        r, setup, std::string("`Decode`, ") + kReportsInput.label + ", " + SplitLabel(Split::Each),
        DecodeName(kReportsInput, Split::Each), DecodeGoal(kReportsInput, Split::Each)));
    return rows;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
