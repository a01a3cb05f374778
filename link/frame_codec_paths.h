// The CPU paths of FrameCodec. Each one stuffs a payload and takes messages out of a received
// chunk in blocks as wide as its vector registers; FrameCodec picks one at run time from what
// the CPU has (cpuid), and a test may pick any other that this build and CPU can run.
#pragma once

#include <cstdint>

#include "link/frame_codec.h"

namespace tcplink::codec {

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
