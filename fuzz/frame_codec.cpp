// FrameCodec against the byte-at-a-time oracle. The input is a mode byte, four bytes that seed
// how the bytes are split into chunks, then the bytes:
//   stream (mode bit 0 clear): the bytes arrive as a received stream, chunk after chunk. Every
//     Decode call must deliver what the oracle completes from the same bytes, message for
//     message, at the same position, and leave the same receive state and counters. With mode
//     bit 1 set, some chunks arrive with framing off and must come back whole and untouched,
//     the receive state with them.
//   round trip (mode bit 0 set): the bytes are a payload. Encode and EncodeByte must give the
//     oracle's bytes (null for more than 128 bytes); the frame, decoded in chunks by the same
//     codec while it encodes another payload now and then, must give the payload back.
//   mode bit 2: the stream is taken a few messages a call (the link's way) instead of one.
//   mode bits 4 to 7: the CPU path Encode and Decode take, among those this machine has.
// Every chunk sits in a buffer of exactly its length, so a read past a chunk is an
// out-of-bounds read.
#include "link/frame_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "fuzz/check.h"
#include "tests/support/frame_codec_oracle.h"

namespace {

using fuzzing::Check;
using tcplink::FrameCodec;
using Oracle = testing_support::FrameCodecOracle;
using Bytes = Oracle::Bytes;

constexpr int kUnset = -7;  // an out_size no call may leave behind unless it returns a message

// Chunk lengths from a seeded generator, so the mutator works on the bytes themselves: 0 up to
// a largest length that the seed picks too (1 gives byte-at-a-time chunks).
class Splitter {
  public:
    explicit Splitter(std::uint32_t seed) : rng(seed), most(1 + static_cast<int>(seed % 300)) {}
    int Next(int left) { return std::min(left, Draw(most)); }
    bool Coin() { return Draw(1) == 1; }
    int Between(int low, int high) { return low + Draw(high - low); }

  private:
    int Draw(int top) { return std::uniform_int_distribution<int>(0, top)(rng); }
    std::minstd_rand rng;
    int most;
};

// The receive invariants, and the codec's state and counters equal to the oracle's.
void CheckState(const FrameCodec& codec, const Oracle& oracle) {
    const int count = codec.RxCount();
    const bool inFrame = codec.GetRxState() == FrameCodec::InFrame;
    Check(count >= 0 && count <= FrameCodec::kMaxPayload, "rx count outside 0..128");
    Check(inFrame || count == 0, "rx count not 0 while hunting");
    Check(inFrame == oracle.InFrame(), "receive state differs from the oracle");
    Check(count == oracle.Count(), "rx count differs from the oracle");
    // A pending escape matters only inside a frame: every start byte clears it.
    Check(!inFrame || codec.IsEscapePending() == oracle.EscapePending(),
          "pending escape differs from the oracle");
    Check(codec.OverflowCount() == oracle.Overflows(), "overflow count differs from the oracle");
    Check(codec.RestartCount() == oracle.Restarts(), "restart count differs from the oracle");
}

// A chunk with framing off is one whole message, given back as the caller's own bytes, and the
// receive state stays as it was.
void FramingOffChunk(FrameCodec& codec, const Oracle& oracle, const Bytes& chunk) {
    const int len = static_cast<int>(chunk.size());
    codec.DisableFraming();
    int index = 0;
    int size = kUnset;
    const std::uint8_t* msg = codec.Decode(chunk.data(), index, len, size);
    if (len == 0) {
        Check(msg == nullptr && size == kUnset, "framing off: an empty chunk gave a message");
    } else {
        Check(msg == chunk.data() && size == len && index == len,
              "framing off: the chunk did not come back whole as the caller's bytes");
        size = kUnset;
        Check(codec.Decode(chunk.data(), index, len, size) == nullptr && size == kUnset,
              "framing off: a chunk gave a second message");
    }
    codec.EnableFraming();
    CheckState(codec, oracle);
}

// One chunk taken a few messages a call: each call must deliver what the oracle completes
// from the bytes up to where the call says it stopped, and stop right behind the end byte of
// its last message when it gave as many as it was asked for.
void BatchedChunk(FrameCodec& codec, Oracle& oracle, const Bytes& chunk, Splitter& split) {
    const int len = static_cast<int>(chunk.size());
    // A few, or as many as the link takes from a chunk; in a buffer of exactly that many, so
    // that a write past the last one asked for is an out-of-bounds write.
    constexpr int kFew = 8;
    constexpr int kLinkMost = 100;
    int index = 0;
    int fed = 0;
    while (index < len) {
        const int before = index;
        const int most = split.Between(1, split.Coin() ? kFew : kLinkMost);
        std::vector<FrameCodec::Message> out(static_cast<std::size_t>(most));
        const int n = codec.Decode(chunk.data(), index, len, out.data(), most);
        Check(n >= 0 && n <= most, "Decode gave more messages than asked for");
        Check(index > before && index <= len, "Decode took in nothing, or past the chunk");
        int k = 0;
        int lastEnd = -1;
        while (fed < index) {
            Bytes expected;
            if (!oracle.Feed(chunk[fed++], expected)) continue;
            lastEnd = fed;
            Check(k < n, "the oracle completed a message that Decode did not deliver");
            Check(out[k].size == static_cast<int>(expected.size()) &&
                      std::equal(expected.begin(), expected.end(), out[k].data),
                  "the message differs from the oracle's");
            ++k;
        }
        Check(k == n, "Decode delivered a message the oracle did not complete");
        if (n == most) {
            Check(lastEnd == index, "Decode took in bytes behind its last message");
        } else {
            Check(index == len || index - before == FrameCodec::kArenaInput,
                  "Decode stopped short of the chunk's end");
        }
        CheckState(codec, oracle);
    }
}

void Stream(FrameCodec::CpuPath path, const std::uint8_t* data, int size, Splitter& split,
            bool framingOff, bool batched) {
    FrameCodec codec(path);
    Oracle oracle;
    CheckState(codec, oracle);
    for (int pos = 0; pos < size;) {
        const int len = split.Next(size - pos);
        const Bytes chunk(data + pos, data + pos + len);
        pos += len;
        if (framingOff && split.Coin()) {
            FramingOffChunk(codec, oracle, chunk);
            continue;
        }
        if (batched) {
            BatchedChunk(codec, oracle, chunk, split);
            continue;
        }
        int index = 0;
        int fed = 0;  // bytes of the chunk the oracle has taken
        for (;;) {
            const int before = index;
            int out = kUnset;
            const std::uint8_t* msg = codec.Decode(chunk.data(), index, len, out);
            Bytes expected;
            bool completed = false;
            while (fed < len && !completed) completed = oracle.Feed(chunk[fed++], expected);
            if (msg == nullptr) {
                Check(!completed, "the oracle completed a message that Decode did not deliver");
                Check(index == before && out == kUnset,
                      "Decode gave nothing but moved its outputs");
                CheckState(codec, oracle);
                break;
            }
            Check(completed, "Decode delivered a message the oracle did not complete");
            Check(index == fed, "Decode stopped at another position than the end byte");
            Check(out >= 0 && out <= FrameCodec::kMaxPayload, "a message outside 0..128 bytes");
            Check(out == static_cast<int>(expected.size()) &&
                      std::equal(expected.begin(), expected.end(), msg),
                  "the message differs from the oracle's");
            CheckState(codec, oracle);
        }
    }
}

void RoundTrip(FrameCodec::CpuPath path, const std::uint8_t* data, int size, Splitter& split) {
    FrameCodec codec(path);
    const Bytes payload(data, data + size);
    const Bytes reversed(payload.rbegin(), payload.rend());
    int out = kUnset;
    const std::uint8_t* frame = codec.Encode(payload.data(), size, out);
    if (size > FrameCodec::kMaxPayload) {
        Check(frame == nullptr && out == kUnset, "a payload over 128 bytes was framed");
        return;
    }
    const Bytes expected = Oracle::Encode(payload);
    Check(frame != nullptr && out == static_cast<int>(expected.size()) &&
              std::equal(expected.begin(), expected.end(), frame),
          "the frame differs from the oracle's");
    // Byte by byte, the stuffed bytes between the oracle's start and end bytes.
    std::uint8_t stuffed[FrameCodec::kMaxFrame];
    int n = 0;
    for (std::uint8_t b : payload) {
        const int step = codec.EncodeByte(b, stuffed + n);
        Check(step == 1 || step == 2, "EncodeByte wrote neither one byte nor two");
        n += step;
    }
    Check(n + 2 == out && std::equal(stuffed, stuffed + n, expected.begin() + 1),
          "EncodeByte differs from the oracle");

    const Bytes sent(frame, frame + out);
    int delivered = 0;
    int sends = 0;
    for (int pos = 0; pos < out;) {
        const int len = split.Next(out - pos);
        const Bytes chunk(sent.begin() + pos, sent.begin() + pos + len);
        pos += len;
        int index = 0;
        int got = kUnset;
        while (const std::uint8_t* msg = codec.Decode(chunk.data(), index, len, got)) {
            ++delivered;
            Check(pos == out && index == len, "the message came before its end byte");
            Check(got == size && std::equal(payload.begin(), payload.end(), msg),
                  "the payload did not come back unchanged");
        }
        // Sending in between must leave the receiver alone (a few times: it costs a whole frame).
        if (sends < 8 && split.Coin()) {
            ++sends;
            int ignored = 0;
            Check(codec.Encode(reversed.data(), size, ignored) != nullptr,
                  "a payload was not framed");
        }
    }
    Check(delivered == 1, "the frame did not give exactly one message");
    Check(codec.GetRxState() == FrameCodec::Hunting && codec.RxCount() == 0 &&
              codec.OverflowCount() == 0 && codec.RestartCount() == 0,
          "the receiver is not back to hunting with clean counters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 5;
    // Keeps every length an int; longer inputs find nothing that shorter ones do not.
    constexpr std::size_t kLongest = 1 << 16;
    if (size < kHeader || size - kHeader > kLongest) return 0;
    const std::uint8_t mode = data[0];
    Splitter split(static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                   static_cast<std::uint32_t>(data[3]) << 16 |
                   static_cast<std::uint32_t>(data[4]) << 24);
    const int len = static_cast<int>(size - kHeader);
    static const std::vector<FrameCodec::CpuPath> paths = [] {
        std::vector<FrameCodec::CpuPath> p;
        for (FrameCodec::CpuPath path : FrameCodec::kEveryPath) {
            if (FrameCodec::HasPath(path)) p.push_back(path);
        }
        return p;
    }();
    const FrameCodec::CpuPath path = paths[(mode >> 4) % paths.size()];
    Check(FrameCodec(path).PathTaken() == path, "a path it has is not taken");
    if (mode & 1) {
        RoundTrip(path, data + kHeader, len, split);
    } else {
        Stream(path, data + kHeader, len, split, (mode & 2) != 0, (mode & 4) != 0);
    }
    return 0;
}
