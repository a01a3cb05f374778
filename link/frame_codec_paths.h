// The CPU paths of FrameCodec, and the receive fields they work on: only the codec's own sources
// include this. Each path stuffs a payload and takes messages out of a received chunk in blocks
// as wide as its vector registers; a FrameCodec takes the fastest one that the CPU has (cpuid)
// unless it is made on another that this build and CPU can run.
#pragma once

#include <cstdint>

#include "link/frame_codec.h"

namespace tcplink::codec {

// The receive fields of a FrameCodec. The frame being received (state InFrame) has its first
// `count` payload bytes at the receive buffer's [start..start + count).
struct Receiver {
    std::uint8_t state = 0;
    bool escapePending = false;
    int start = 0;
    int count = 0;
    int overflows = 0;
    int restarts = 0;
};

struct Path {
    FrameCodec::CpuPath id;
    const char* name;
    // Writes the frame of data[0..len), len 0 to kMaxPayload, to `out`, which has room for
    // 2 * len + 2 + kStoreSlack bytes; sets `size` to the frame's size and returns `out`.
    const std::uint8_t* (*frame)(const std::uint8_t* data, int len, std::uint8_t* out, int& size);
    // Takes in data[index..len) as FrameCodec::Decode does, at most kArenaInput bytes of it,
    // and moves `index` past what it took in.
    int (*decode)(Receiver& rx, std::uint8_t* arena, const std::uint8_t* data, int& index, int len,
                  FrameCodec::Message* out, int most);
    // The one-message Decode: data[index..len) (index below len) taken in up to the end byte
    // of the next message, which it returns (its size in `size`, `index` past its end byte);
    // null, `index` and `size` untouched, when none completes in the chunk.
    const std::uint8_t* (*decodeOne)(Receiver& rx, std::uint8_t* arena, const std::uint8_t* data,
                                     int& index, int len, int& size);
};

// Tables for the paths that move bytes with a byte shuffle (pshufb, tbl), indexed by the mask of
// one 8-byte group. A shuffle index with its top bit set gives a zero.
struct ShuffleTables {
    // Keep[m]: the positions of the bits set in m, in order, then 0x80s; Count[m]: how many.
    std::uint8_t keep[256][8];
    std::uint8_t count[256];
    // Expand[m] and Add[m]: the group stuffed, where m marks the bytes that travel stuffed. An
    // escape byte is a zero plus the escape byte, the stuffed byte itself the byte plus the offset.
    std::uint8_t expand[256][16];
    std::uint8_t add[256][16];
    // ExpandHigh[m]: Expand[m] for the group in the upper half of a 16-byte register.
    std::uint8_t expandHigh[256][16];
};

constexpr ShuffleTables MakeShuffleTables() {
    ShuffleTables t{};
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            if (m >> k & 1) t.keep[m][n++] = static_cast<std::uint8_t>(k);
        }
        t.count[m] = static_cast<std::uint8_t>(n);
        for (int k = n; k < 8; ++k) t.keep[m][k] = 0x80;
        int o = 0;
        for (int k = 0; k < 8; ++k) {
            if (m >> k & 1) {
                t.expand[m][o] = 0x80;
                t.add[m][o++] = FrameCodec::kEscapeByte;
                t.expand[m][o] = static_cast<std::uint8_t>(k);
                t.add[m][o++] = FrameCodec::kEscapeOffset;
            } else {
                t.expand[m][o] = static_cast<std::uint8_t>(k);
                t.add[m][o++] = 0;
            }
        }
        for (; o < 16; ++o) t.expand[m][o] = 0x80;
        for (int k = 0; k < 16; ++k) {
            const std::uint8_t e = t.expand[m][k];
            t.expandHigh[m][k] = e == 0x80 ? e : static_cast<std::uint8_t>(e + 8);
        }
    }
    return t;
}

// One copy for the whole program (an inline variable), however many paths' sources use it.
inline constexpr ShuffleTables kShuffleTables = MakeShuffleTables();

// The widest block any path loads or stores at once, and how far past the bytes it keeps a
// path may store (a whole block, or a stuffed one).
inline constexpr int kWidest = 32;
inline constexpr int kStoreSlack = 2 * kWidest;

// Null where the build has no such path (another CPU family, or a compiler without the flags).
const Path* PortablePath();
const Path* Sse2Path();
const Path* Ssse3Path();
const Path* Avx2Path();
const Path* Avx2Bmi2Path();
const Path* Avx512Path();
const Path* NeonPath();

}  // namespace tcplink::codec
