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
const Path* NeonPath();

}  // namespace tcplink::codec
