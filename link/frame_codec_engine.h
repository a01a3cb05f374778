// The block loops that every CPU path of FrameCodec shares, written once over a kernel type
// that knows the path's vector registers. Each path's source includes this file with its own
// compiler flags; everything here has internal linkage (the unnamed namespace), so no function
// compiled for one path's instructions is ever shared with another path's source.
//
// A kernel K gives:
//   kBlock                  bytes in a block (8, 16 or 32), at most kWidest
//   V, Load(p), Store(v,o)  a block in registers, loaded from and stored to unaligned bytes
//   LoadTail(p, n)          the n bytes at p (fewer than a block) in a block, zeros behind them:
//                           zeros travel as themselves and are no control byte, so they mark
//                           nothing
//   Marks Mark(v)           `control` and `escape`: one bit for each byte of the block, the
//                           first byte lowest, set where it is a start or end byte, or an escape
//   Unstuff(v, m, carry, o) stores at `o` (a whole block) the bytes of the block that are no
//                           escape and no control byte, in order, each one whose byte before
//                           is an escape (for the first byte: `carry` is 1) less the offset
//   StuffMarked(p,v,s,n,o)  stuffs the first n bytes of the block `v` loaded from `p` (valid for
//                           n bytes), of which `s` marks those that travel stuffed,
//                           to `o`; returns the end of what it wrote, and may store up to
//                           2 * kBlock bytes at `o`
//   Ctz(m), Pop(m)          the lowest set bit (m not 0) and the set bits of a 32-bit mask
//   Unstuff on a block with 1A 41 7F 1A 43, carry 0  ->  01 7F 03 ...
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "link/frame_codec_paths.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

// Where the compiler's own choice would cost a short payload its registers' saves.
#if defined(__GNUC__)
#define CODEC_ALWAYS_INLINE inline __attribute__((always_inline))
#define CODEC_NEVER_INLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define CODEC_ALWAYS_INLINE __forceinline
#define CODEC_NEVER_INLINE __declspec(noinline)
#else
#define CODEC_ALWAYS_INLINE inline
#define CODEC_NEVER_INLINE
#endif

namespace tcplink::codec {
namespace {

constexpr std::uint8_t kStart = FrameCodec::kStartByte;
constexpr std::uint8_t kEnd = FrameCodec::kEndByte;
constexpr std::uint8_t kEscape = FrameCodec::kEscapeByte;
constexpr std::uint8_t kOffset = FrameCodec::kEscapeOffset;
constexpr std::uint8_t kHunting = FrameCodec::Hunting;
constexpr std::uint8_t kInFrame = FrameCodec::InFrame;
constexpr int kMaxPayload = FrameCodec::kMaxPayload;

// The shuffle tables, one copy for every path (frame_codec_paths.h).
constexpr const ShuffleTables& kTables = kShuffleTables;

// The `n` bytes at `p` (0 to 8) as the low bytes of a word whose first byte is lowest, zeros
// above them; no byte outside them is read, and no store comes in between (a block load of
// bytes just stored one by one would wait for the stores to drain):
//   n 3, p 41 42 43  ->  41 42 43 00 00 00 00 00
inline std::uint32_t Little32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t Little64(const std::uint8_t* p) {
    return Little32(p) | static_cast<std::uint64_t>(Little32(p + 4)) << 32;
}

inline std::uint64_t LowBytes(const std::uint8_t* p, int n) {
    if (n >= 4) {
        // Four bytes from the front and four from the back: below 8 bytes they overlap, on
        // the same bytes.
        return Little32(p) | static_cast<std::uint64_t>(Little32(p + n - 4)) << (8 * (n - 4));
    }
    if (n == 0) return 0;
    // The first, the middle and the last byte; of 1 or 2 bytes, some are the same byte.
    return static_cast<std::uint64_t>(p[0]) |
           static_cast<std::uint64_t>(p[n / 2]) << (8 * (n / 2)) |
           static_cast<std::uint64_t>(p[n - 1]) << (8 * (n - 1));
}

// The `n` bytes at `p` (0 to 16) as two such words.
inline void LowWords(const std::uint8_t* p, int n, std::uint64_t& first, std::uint64_t& second) {
    first = n >= 8 ? Little64(p) : LowBytes(p, n);
    // The last eight bytes, moved down past those the first word holds.
    second = n > 8 ? Little64(p + n - 8) >> (8 * (16 - n)) : 0;
}

// The 8-byte groups that hold the first n bytes, and how many bytes of zeros past the n they
// stuff to (zeros travel as themselves).
inline int Groups(int n) { return (n + 7) / 8; }
inline int PastTheEnd(int n) { return 8 * Groups(n) - n; }

#if defined(__SSE2__) || defined(_M_X64)
inline __m128i Every(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

// 16-byte blocks in SSE2 registers, for the SSE2 and SSSE3 kernels.
struct Sse2Blocks {
    static constexpr int kBlock = 16;
    using V = __m128i;
    struct Marks {
        std::uint32_t control, escape, start;
        __m128i controlV, escapeV;
    };

    static V Load(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(V v, std::uint8_t* out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    // The first `n` bytes at `p` (fewer than a block), zeros behind them.
    static V LoadTail(const std::uint8_t* p, int n) {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        LowWords(p, n, first, second);
        return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    }
    static Marks Mark(V v) {
        const __m128i start = _mm_cmpeq_epi8(v, Every(kStart));
        const __m128i control = _mm_or_si128(start, _mm_cmpeq_epi8(v, Every(kEnd)));
        const __m128i escape = _mm_cmpeq_epi8(v, Every(kEscape));
        return {static_cast<std::uint32_t>(_mm_movemask_epi8(control)),
                static_cast<std::uint32_t>(_mm_movemask_epi8(escape)),
                static_cast<std::uint32_t>(_mm_movemask_epi8(start)), control, escape};
    }
    // A block whose every byte travels stuffed: an escape before each byte plus the offset.
    static std::uint8_t* StuffEvery(V v, std::uint8_t* out) {
        const __m128i stuffed = _mm_add_epi8(v, Every(kOffset));
        Store(_mm_unpacklo_epi8(Every(kEscape), stuffed), out);
        Store(_mm_unpackhi_epi8(Every(kEscape), stuffed), out + 16);
        return out + 32;
    }
};
#endif

#if defined(__SSSE3__)
inline __m128i Load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The shuffle of one 16-byte lane that keeps the bytes marked in `keep` (16 bits): each 8-byte
// group's kept bytes at the front of its 8 bytes.
inline __m128i KeepShuffle(std::uint32_t keep) {
    return _mm_unpacklo_epi64(Load8(kTables.keep[keep & 0xFF]),
                              _mm_add_epi8(Load8(kTables.keep[keep >> 8 & 0xFF]), Every(8)));
}

// Stores the bytes of `lane` that `keep` marks (16 bits) at `out`, in order, in two 8-byte
// stores; returns the end of the kept bytes.
inline std::uint8_t* KeepLane(__m128i lane, std::uint32_t keep, std::uint8_t* out) {
    const __m128i kept = _mm_shuffle_epi8(lane, KeepShuffle(keep));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), kept);
    out += kTables.count[keep & 0xFF];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(kept, kept));
    return out + kTables.count[keep >> 8 & 0xFF];
}

// Stuffs the first `groups` 8-byte groups (0 to 2) of `lane`, of which `stuffed` (16 bits) marks
// the bytes that travel stuffed, to `out`: each group expanded by one shuffle and one add, stored
// as 16 bytes. Returns the end.
inline std::uint8_t* StuffLane(__m128i lane, std::uint32_t stuffed, int groups, std::uint8_t* out) {
    for (int g = 0; g < groups; ++g) {
        const unsigned group = stuffed >> (8 * g) & 0xFF;
        const __m128i index =
            _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kTables.expand[group])),
                         Every(static_cast<std::uint8_t>(8 * g)));
        const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTables.add[group]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi8(_mm_shuffle_epi8(lane, index), add));
        out += 8 + kTables.count[group];
    }
    return out;
}
#endif

// Every bit of a whole block's mask.
template <class K>
constexpr std::uint32_t kWholeBlock = K::kBlock == 32 ? ~0u : (1u << K::kBlock) - 1;

// Whether kernel K's StuffMarked takes a block with nothing to stuff as well, at a cost close
// to a copy's: then a whole block goes there without the branch on whether it holds a byte to
// stuff, which fresh random payloads (a third of whose blocks do) mispredict. The branch to
// StuffEvery stays: it is taken on runs of stuffed bytes only, which it predicts. A tail keeps
// its branch; short payloads such as the motor reports come in runs that it predicts too.
template <class K>
constexpr bool kStuffsBranchFree = requires {
    requires K::kStuffsBranchFree;
};

// Stuffs the block at `p` to `out`; returns the end of what it wrote. A block with nothing to
// stuff is copied whole (unless the kernel stuffs branch-free); a kernel that can interleave
// (StuffEvery) stuffs a block of nothing but bytes to stuff in two unpacks, no table.
template <class K>
inline std::uint8_t* StuffBlock(const std::uint8_t* p, std::uint8_t* out) {
    const typename K::V v = K::Load(p);
    const typename K::Marks m = K::Mark(v);
    const std::uint32_t stuffed = m.control | m.escape;
    if (stuffed == 0 && !kStuffsBranchFree<K>) {
        K::Store(v, out);
        return out + K::kBlock;
    }
    if constexpr (requires { K::StuffEvery(v, out); }) {
        if (stuffed == kWholeBlock<K>) return K::StuffEvery(v, out);
    }
    return K::StuffMarked(p, v, stuffed, K::kBlock, out);
}

// The stuffed bytes of the last len - i bytes (fewer than a block) at `o`; returns their end.
template <class K>
CODEC_ALWAYS_INLINE std::uint8_t* StuffTail(const std::uint8_t* data, int i, int len,
                                            std::uint8_t* o) {
    const int n = len - i;
    const typename K::V v = K::LoadTail(data + i, n);
    const typename K::Marks m = K::Mark(v);
    const std::uint32_t stuffed = m.control | m.escape;
    if (stuffed == 0) {
        K::Store(v, o);
        return o + n;
    }
    return K::StuffMarked(data + i, v, stuffed, n, o);
}

// A frame of a block or more.
template <class K>
CODEC_NEVER_INLINE const std::uint8_t* FrameLong(const std::uint8_t* data, int len,
                                                 std::uint8_t* out, int& size) {
    std::uint8_t* o = out + 1;
    int i = 0;
    for (; len - i >= K::kBlock; i += K::kBlock) o = StuffBlock<K>(data + i, o);
    if (i < len) o = StuffTail<K>(data, i, len, o);
    *o = kEnd;
    size = static_cast<int>(o + 1 - out);
    return out;
}

// The whole frame: start byte, the payload stuffed, end byte. A payload shorter than a block
// is framed here, without the registers that the block loop keeps.
template <class K>
const std::uint8_t* FrameWith(const std::uint8_t* data, int len, std::uint8_t* out, int& size) {
    out[0] = kStart;
    if (len >= K::kBlock) return FrameLong<K>(data, len, out, size);
    std::uint8_t* o = len > 0 ? StuffTail<K>(data, 0, len, out + 1) : out + 1;
    *o = kEnd;
    size = static_cast<int>(o + 1 - out);
    return out;
}

// Bit k set where an odd number of the bits 0..k of `m` are set:
//   0b0100'1001  ->  0b0011'1000'1111...'1111 (bits 0-2 and 6 on)
template <class Mask>
inline Mask PrefixParity(Mask m) {
    m ^= m << 1;
    m ^= m << 2;
    m ^= m << 4;
    m ^= m << 8;
    m ^= m << 16;
    if constexpr (sizeof m == 8) m ^= m << 32;
    return m;
}

// The set bits of a mask of one block (K::Pop) or of two (K::Pop64).
template <class K, class Mask>
inline int PopOf(Mask m) {
    if constexpr (sizeof m == 8) {
        return K::Pop64(m);
    } else {
        return K::Pop(m);
    }
}

// Bytes stored in the arena at `o`, one block or two, whose control bytes (`control`, the
// start bytes among them `start`) are in the order of whole frames: a start byte opens a frame
// unless one is open, the next control byte is its end byte. Their frames are taken at once,
// each from its pair of bits, as long as they end fewer messages than are still asked for.
// False, nothing changed, for any other bytes, which the byte-by-byte walk takes.
// Stored as they came (Unstuffed false: no escape among them, none pending), a byte's gap is
// its own place and a payload begins one past its start byte; unstuffed (the bytes `dropped`
// left out), a byte's gap is its place less the dropped bytes before it, and a payload begins
// at its start byte's gap.
template <class K, bool Unstuffed, class Mask>
CODEC_ALWAYS_INLINE bool TakeWholeFrames(Mask control, Mask start, Mask dropped,
                                         std::uint8_t* arena, int o, std::uint8_t& state,
                                         int& frame, int& overflows, FrameCodec::Message* out,
                                         int& found, int most) {
    Mask parity;
    if constexpr (requires { K::PrefixParity(control); }) {
        parity = K::PrefixParity(control);
    } else {
        parity = PrefixParity(control);
    }
    const Mask opens = (state == kInFrame ? ~parity : parity) & control;
    if (opens != start || found + PopOf<K>(control & ~opens) >= most) return false;
    constexpr int kOpen = Unstuffed ? 0 : 1;
    const auto gap = [&](int b) {
        if constexpr (Unstuffed) {
            return o + b - PopOf<K>(dropped & ((Mask{1} << b) - 1));
        } else {
            return o + b;
        }
    };
    Mask rest = control;
    if (state == kInFrame) {
        // The end of the frame that earlier bytes opened.
        const int at = gap(std::countr_zero(rest));
        rest &= rest - 1;
        if (at - frame > kMaxPayload) {
            ++overflows;
        } else {
            out[found++] = {arena + frame, at - frame};
        }
        state = kHunting;
    }
    for (; (rest & (rest - 1)) != 0; rest &= rest - 1) {
        // A start byte and its end byte: a frame of two blocks at most, below the limit.
        const int b = gap(std::countr_zero(rest)) + kOpen;
        rest &= rest - 1;
        out[found++] = {arena + b, gap(std::countr_zero(rest)) - b};
    }
    if (rest != 0) {
        state = kInFrame;
        frame = gap(std::countr_zero(rest)) + kOpen;
    }
    return true;
}

// Whether kernel K squeezes a mask (Compact: the bits of `bits` where `keep` is set, packed
// down to the low end, as BMI2's pext does), for one block and for two.
template <class K>
constexpr bool kSqueezes = requires(std::uint32_t a, std::uint64_t b) {
    K::Compact(a, a);
    K::Compact(b, b);
};

// Whether kernel K squeezes masks and its UnstuffKeepingControls of a block with no escape in
// it (nor one pending) gives the bytes as they came at little more than a store's cost: then,
// in a chunk that holds an escape at all (K::AnyEscape), the block loops below take every block
// that way (BranchFree), without the branch on whether it holds one, which fresh random bytes
// (a third of whose blocks do) mispredict.
template <class K>
constexpr bool kUnstuffsBranchFree = requires {
    requires kSqueezes<K> && K::kUnstuffsBranchFree;
};

// Whole blocks one after another, while their control bytes come in the order of whole frames
// (TakeWholeFrames), in a loop that keeps nothing else: a block with no escape (nor one
// pending) stored in the arena as it came, two at a time where the kernel marks two at once
// (MarkPair); one with escapes unstuffed. A kernel that squeezes masks drops only the escapes
// and keeps the control bytes, so that their places in the arena are their bits squeezed by
// the bytes kept, found as in a block stored as it came, and takes two such blocks at a time
// too; otherwise the control bytes are dropped as well and each one's place is counted.
// Stops at the first block that is not such a block, which the walk takes, and returns where
// it stopped; `carry` is the escape pending at either end. BranchFree (kUnstuffsBranchFree):
// every block is unstuffed, whether it holds an escape or not.
template <class K, bool BranchFree>
CODEC_ALWAYS_INLINE int TakeWholeBlocks(const std::uint8_t* data, int i, int stop,
                                        std::uint8_t* arena, int& o, std::uint8_t& state,
                                        int& frame, std::uint32_t& carry, int& overflows,
                                        FrameCodec::Message* out, int& found, int most) {
    constexpr int kPair = 2 * K::kBlock;
    constexpr int kLast = K::kBlock - 1;
    if constexpr (requires(typename K::V v) { K::MarkPair(v, v); }) {
        while (stop - i >= kPair && (carry == 0 || kSqueezes<K>)) {
            const typename K::V v = K::Load(data + i);
            const typename K::V w = K::Load(data + i + K::kBlock);
            const auto m = K::MarkPair(v, w);
            using Mask = decltype(m.control);
            const bool asItCame = !BranchFree && (m.escape | carry) == 0;
            Mask control = m.control;
            Mask start = m.start;
            if constexpr (kSqueezes<K>) {
                if (!asItCame) {
                    control = K::Compact(control, ~m.escape);
                    start = K::Compact(start, ~m.escape);
                }
            } else if (!asItCame) {
                break;
            }
            if (m.control != 0 &&
                !TakeWholeFrames<K, false>(control, start, Mask{0}, arena, o, state, frame,
                                           overflows, out, found, most))
                break;
            i += kPair;
            if (m.control == 0 && state == kHunting) {
                carry = 0;  // noise, escapes included
                continue;
            }
            if (asItCame) {
                K::Store(v, arena + o);
                K::Store(w, arena + o + K::kBlock);
                o += kPair;
            } else if constexpr (kSqueezes<K>) {
                const auto low = static_cast<std::uint32_t>(m.escape);
                const auto high = static_cast<std::uint32_t>(m.escape >> 32);
                K::UnstuffKeepingControls(v, static_cast<std::uint32_t>(m.control), low, carry,
                                          arena + o);
                o += K::kBlock - K::Pop(low);
                K::UnstuffKeepingControls(w, static_cast<std::uint32_t>(m.control >> 32), high,
                                          low >> kLast, arena + o);
                o += K::kBlock - K::Pop(high);
                carry = high >> kLast;
            }
            if (state == kInFrame && o - frame > kMaxPayload) {
                ++overflows;
                state = kHunting;
            }
        }
    }
    while (stop - i >= K::kBlock) {
        const typename K::V v = K::Load(data + i);
        const typename K::Marks m = K::Mark(v);
        const bool asItCame = !BranchFree && (m.escape | carry) == 0;
        if (asItCame || kSqueezes<K>) {
            std::uint32_t control = m.control;
            std::uint32_t start = m.start;
            if constexpr (kSqueezes<K>) {
                if (!asItCame) {
                    control = K::Compact(control, ~m.escape);
                    start = K::Compact(start, ~m.escape);
                }
            }
            if (m.control != 0 && !TakeWholeFrames<K, false>(control, start, 0u, arena, o, state,
                                                             frame, overflows, out, found, most))
                break;
            i += K::kBlock;
            if (m.control == 0 && state == kHunting) {
                carry = 0;  // noise, escapes included
                continue;
            }
            if (asItCame) {
                K::Store(v, arena + o);
                o += K::kBlock;
            } else if constexpr (kSqueezes<K>) {
                K::UnstuffKeepingControls(v, m.control, m.escape, carry, arena + o);
                o += K::kBlock - K::Pop(m.escape);
                carry = m.escape >> kLast & 1;
            }
        } else {
            const std::uint32_t dropped = m.control | m.escape;
            if (m.control != 0 &&
                !TakeWholeFrames<K, true>(m.control, m.start, dropped, arena, o, state, frame,
                                          overflows, out, found, most))
                break;
            i += K::kBlock;
            if (m.control == 0 && state == kHunting) {
                carry = 0;  // noise, escapes included
                continue;
            }
            K::Unstuff(v, m, carry, arena + o);
            o += K::kBlock - K::Pop(dropped);
            carry = m.escape >> kLast & 1;
        }
        if (state == kInFrame && o - frame > kMaxPayload) {
            ++overflows;
            state = kHunting;
        }
    }
    return i;
}

// The decoder: one pass over the chunk, a block at a time. Each block is unstuffed into the
// arena behind the bytes before it (noise outside frames included: it is never delivered), and
// its start and end bytes are then taken in order by the receive table, each at the place in
// the arena where its gap is; a frame's payload is the arena between its start and end byte.
// Runs of blocks whose control bytes come in the order of whole frames are taken a pair of
// control bits at a time (TakeWholeBlocks); the walk below takes any other block, and a
// chunk's last block shorter than a block. The receive state lives in locals for the whole
// chunk.
template <class K>
CODEC_NEVER_INLINE int DecodeLong(Receiver& rx, std::uint8_t* arena, const std::uint8_t* data,
                                  int& index, int len, FrameCodec::Message* out, int most) {
    int i = index;
    const int stop = len - i > FrameCodec::kArenaInput ? i + FrameCodec::kArenaInput : len;
    std::uint8_t state = rx.state;
    // The frame being received sits at the arena's front; what went before it is no longer
    // needed (messages are valid until the next call).
    if (state == kInFrame && rx.start > 0) std::memmove(arena, arena + rx.start, rx.count);
    int o = state == kInFrame ? rx.count : 0;  // the arena's end
    int frame = 0;                             // where the frame's payload begins
    std::uint32_t carry = state == kInFrame && rx.escapePending ? 1u : 0u;
    int overflows = rx.overflows;
    int restarts = rx.restarts;
    int found = 0;
    // Unstuffing every block without a branch pays where escapes come; over bytes without one,
    // blocks stored as they came are quicker, and the branch on it is never missed.
    bool branchFree = false;
    // (A chunk shorter than two blocks, such as one short frame, is not worth the look.)
    if constexpr (kUnstuffsBranchFree<K>)
        branchFree = stop - i >= 2 * K::kBlock && K::AnyEscape(data + i, stop - i);
    while (i < stop) {
        if constexpr (requires(typename K::Marks m) { m.start; }) {
            i = branchFree
                    ? TakeWholeBlocks<K, kUnstuffsBranchFree<K>>(
                          data, i, stop, arena, o, state, frame, carry, overflows, out, found, most)
                    : TakeWholeBlocks<K, false>(data, i, stop, arena, o, state, frame, carry,
                                                overflows, out, found, most);
            if (i == stop) break;
        }
        const int n = stop - i < K::kBlock ? stop - i : K::kBlock;
        const std::uint8_t* p = data + i;
        const typename K::V v = n < K::kBlock ? K::LoadTail(p, n) : K::Load(p);
        const typename K::Marks m = K::Mark(v);
        if (m.control == 0) {
            if (state == kHunting) {
                // Noise, escapes included: nothing to keep.
                carry = 0;
                i += n;
                continue;
            }
            if ((m.escape | carry) == 0) {
                K::Store(v, arena + o);
                o += n;
            } else {
                K::Unstuff(v, m, carry, arena + o);
                o += n - K::Pop(m.escape);
            }
        } else {
            // A block with no escape in it (nor one before it) is stored as it came, control
            // bytes included: then a byte's gap is its own place, and a payload begins one
            // past its start byte. Otherwise the start and end bytes are dropped with the
            // escapes, and a payload begins at its start byte's gap.
            const bool asItCame = (m.escape | carry) == 0;
            std::uint32_t dropped = 0;
            if (asItCame) {
                K::Store(v, arena + o);
            } else {
                K::Unstuff(v, m, carry, arena + o);
                dropped = m.control | m.escape;
            }
            const int open = asItCame ? 1 : 0;
            // A whole block here is one that TakeWholeBlocks did not take: only a chunk's
            // short last block can still be taken a pair of control bits at a time.
            bool taken = false;
            if constexpr (requires { m.start; }) {
                taken = n < K::kBlock && asItCame &&
                        TakeWholeFrames<K, false>(m.control, m.start, 0u, arena, o, state, frame,
                                                  overflows, out, found, most);
            }
            if (taken) {
                o += n;
            } else {
                // Asked for no more messages after the one whose end byte is at `e`: what follows
                // that byte is not taken in.
                const auto stop = [&](int e) {
                    rx.escapePending = e > 0 ? (m.escape >> (e - 1) & 1) != 0 : carry != 0;
                    index = i + e + 1;
                    rx.state = kHunting;
                    rx.start = 0;
                    rx.count = 0;
                    rx.overflows = overflows;
                    rx.restarts = restarts;
                    return found;
                };
                for (std::uint32_t rest = m.control; rest != 0; rest &= rest - 1) {
                    const int b = K::Ctz(rest);
                    // The gap of this byte: the arena's end plus the bytes kept before it.
                    const int at = o + b - K::Pop(dropped & ((1u << b) - 1));
                    if (state == kInFrame) {
                        if (at - frame > kMaxPayload) {
                            // The frame outgrew the limit before this byte: dropped, hunting.
                            ++overflows;
                            state = kHunting;
                        } else if (p[b] == kEnd) {
                            out[found++] = {arena + frame, at - frame};
                            state = kHunting;
                            if (found == most) return stop(b);
                            continue;
                        } else {
                            // A start byte inside a frame spoils it and opens none.
                            ++restarts;
                            state = kHunting;
                            continue;
                        }
                    }
                    if (p[b] != kStart) continue;
                    const std::uint32_t next = rest & (rest - 1);
                    const int e = next != 0 ? K::Ctz(next) : 0;
                    if (next != 0 && p[e] == kEnd) {
                        // A whole frame within the block, short of the payload limit: its start and
                        // end byte at once.
                        const int end = o + e - K::Pop(dropped & ((1u << e) - 1));
                        out[found++] = {arena + at + open, end - at - open};
                        rest = next;
                        if (found == most) return stop(e);
                        continue;
                    }
                    state = kInFrame;
                    frame = at + open;
                }
                o += n - K::Pop(dropped & (n == 32 ? ~0u : (1u << n) - 1));
            }
        }
        if (state == kInFrame && o - frame > kMaxPayload) {
            ++overflows;
            state = kHunting;
        }
        carry = m.escape >> (n - 1) & 1;
        i += n;
    }
    index = i;
    rx.state = state;
    if (state == kInFrame) {
        rx.start = frame;
        rx.count = o - frame;
        rx.escapePending = carry != 0;
    } else {
        rx.start = 0;
        rx.count = 0;
    }
    rx.overflows = overflows;
    rx.restarts = restarts;
    return found;
}

// While hunting: the frame that begins at the first control byte of the n bytes at `p`, when
// that is a start byte and the next control byte its end byte (with `alone`, the last control
// byte of them), cut at once, without the registers and the state of the block loop: unstuffed
// to the arena's front in `msg`, the end byte's place in `end`. False, nothing stored, for any
// other bytes. Escapes outside the frame are noise.
//   01 05 00 07 00 00 00 09 03  ->  05 00 07 00 00 00 09, end 8
//   01 05 1A 41 03 01 ...       ->  05 01, end 4 (not alone)
template <class K>
CODEC_ALWAYS_INLINE bool CutFirstFrame(const std::uint8_t* p, int n, bool alone,
                                       std::uint8_t* arena, FrameCodec::Message& msg, int& end) {
    const typename K::V v = n < K::kBlock ? K::LoadTail(p, n) : K::Load(p);
    const typename K::Marks m = K::Mark(v);
    const std::uint32_t first = m.control & (0u - m.control);
    const std::uint32_t later = m.control & (m.control - 1);
    const std::uint32_t last = later & (0u - later);
    if ((m.start & first) == 0 || last == 0 || (m.start & last) != 0 || (alone && later != last))
        return false;
    const int b = K::Ctz(first);
    end = K::Ctz(last);
    if ((m.escape & (last - 1)) == 0) {
        K::Store(v, arena);
        msg = {arena + b + 1, end - b - 1};
    } else {
        // Unstuffed, the bytes dropped before each byte closing up behind it.
        K::Unstuff(v, m, 0, arena);
        const std::uint32_t dropped = m.control | m.escape;
        const int from = b - K::Pop(dropped & (first - 1));
        msg = {arena + from, end - K::Pop(dropped & (last - 1)) - from};
    }
    return true;
}

// Takes in a chunk as DecodeLong does. While hunting, a frame that starts and ends within the
// block at `index` is cut at once (CutFirstFrame) when it is all that is asked for (the rest of
// the chunk waits for the next call) or all that a chunk shorter than a block holds (a
// gateway's report, received as it was sent).
template <class K>
int DecodeWith(Receiver& rx, std::uint8_t* arena, const std::uint8_t* data, int& index, int len,
               FrameCodec::Message* out, int most) {
    const int n = len - index;
    if constexpr (requires(typename K::Marks m) { m.start; }) {
        int end = 0;
        if (rx.state == kHunting && (most == 1 || n < K::kBlock) &&
            CutFirstFrame<K>(data + index, n, most != 1, arena, out[0], end)) {
            index = most == 1 ? index + end + 1 : len;
            rx.start = 0;
            rx.count = 0;
            return 1;
        }
    }
    return DecodeLong<K>(rx, arena, data, index, len, out, most);
}

// The one-message call on what DecodeOneWith does not cut itself: the block loop for one
// message, as often as the chunk takes (each call takes in at most kArenaInput bytes).
template <class K>
CODEC_NEVER_INLINE const std::uint8_t* DecodeOneLong(Receiver& rx, std::uint8_t* arena,
                                                     const std::uint8_t* data, int& index, int len,
                                                     int& size) {
    int at = index;
    FrameCodec::Message m{};
    while (at < len) {
        if (DecodeLong<K>(rx, arena, data, at, len, &m, 1) == 1) {
            index = at;
            size = m.size;
            return m.data;
        }
    }
    return nullptr;
}

// One message a call: a stream of short reports taken so has each one cut from the block at
// `index` (CutFirstFrame), with no loop to enter; the rest of the chunk waits for the next call:
//   01 05 00 07 00 00 00 09 03 01 ...  ->  05 00 07 00 00 00 09; `index` after the 03
template <class K>
const std::uint8_t* DecodeOneWith(Receiver& rx, std::uint8_t* arena, const std::uint8_t* data,
                                  int& index, int len, int& size) {
    if constexpr (requires(typename K::Marks m) { m.start; }) {
        FrameCodec::Message m;
        int end = 0;
        if (rx.state == kHunting &&
            CutFirstFrame<K>(data + index, len - index, false, arena, m, end)) {
            index += end + 1;
            size = m.size;
            rx.start = 0;
            rx.count = 0;
            return m.data;
        }
    }
    return DecodeOneLong<K>(rx, arena, data, index, len, size);
}

// The path of kernel K.
template <class K>
constexpr Path MakePath(FrameCodec::CpuPath id, const char* name) {
    return {id, name, FrameWith<K>, DecodeWith<K>, DecodeOneWith<K>};
}

}  // namespace
}  // namespace tcplink::codec
