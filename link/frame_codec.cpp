// The receive table that the comments below refer to is in doc/protocol.md.
#include "link/frame_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Vector instructions that every compiler for the target enables by default: SSE2 is part of
// x86-64, NEON of AArch64 (its blocks are taken little-endian). VENDREL_PORTABLE_SCAN forces the
// portable 8-byte words everywhere.
#if !defined(VENDREL_PORTABLE_SCAN) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VENDREL_SCAN_SSE2 1
#include <emmintrin.h>
#elif !defined(VENDREL_PORTABLE_SCAN) && !defined(__ARM_BIG_ENDIAN) && \
    (defined(__ARM_NEON) || defined(_M_ARM64))
#define VENDREL_SCAN_NEON 1
#include <arm_neon.h>
#endif

namespace tcplink {
namespace {

constexpr std::uint8_t kStart = FrameCodec::kStartByte;
constexpr std::uint8_t kEnd = FrameCodec::kEndByte;
constexpr std::uint8_t kEscape = FrameCodec::kEscapeByte;
constexpr std::uint8_t kOffset = FrameCodec::kEscapeOffset;

// One bit for each of the three bytes that travel stuffed; all three lie below 32.
constexpr std::uint32_t kStuffedSet = 1u << kStart | 1u << kEnd | 1u << kEscape;
static_assert(kStart < 32 && kEnd < 32 && kEscape < 32);

// Without a branch: random payloads would mispredict one on every stuffed byte.
inline std::uint32_t NeedsStuffing(std::uint8_t b) {
    return static_cast<std::uint32_t>(b < 32) & (kStuffedSet >> (b & 31));
}

// Stuffs `b` to `out` and returns the position after it. Always writes out[0] and out[1]; the
// second is overwritten by the next byte when `b` travels as itself.
inline std::uint8_t* Stuff(std::uint8_t b, std::uint8_t* out) {
    const std::uint32_t stuffed = NeedsStuffing(b);
    out[0] = stuffed != 0 ? kEscape : b;
    out[1] = static_cast<std::uint8_t>(b + kOffset);
    return out + 1 + stuffed;
}

// Blocks. A mask has kMaskBits bits for each byte of a block, the first byte lowest; they are
// set where the byte is one of those looked for, so the position of the first such byte is
// countr_zero(mask) / kMaskBits. Scan marks the start and end bytes in `control` and the
// escape bytes in `escape`.
//
// Unescape takes the `run` bytes of a block that follow its first `skip` bytes, none of them a
// start or an end byte, as the receive table does one by one: an escape byte is dropped and
// leaves the escape pending, any other byte is kept, less the offset if an escape was pending,
// and clears it. The first `skip` bytes are dropped too. It stores a whole block at `out`, the
// kept bytes first, and returns how many they are:
//   skip 0, 1A 41 7F 1A 43 (pending false)  ->  01 7F 03, 3 kept, pending false
//   skip 2, 55 55 1A 1A 30 1A (pending false)  ->  F0, 1 kept, pending true
// The kept bytes move towards the front by the number of dropped bytes before them, in steps of 1,
// 2, 4 and 8 bytes, each step moving those whose distance has that bit: two kept bytes never
// meet, as the one behind never has more than the bytes between them still to go.

// Unescape is inlined wherever it is called, the loops of Decode included: a call there would
// force the scan's constants out of the vector registers on every block.
#if defined(__GNUC__)
#define VENDREL_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define VENDREL_ALWAYS_INLINE inline
#endif

// The bits set in `m`, without relying on an instruction that the baseline lacks.
inline int CountBits(std::uint64_t m) {
    m = m - ((m >> 1) & 0x5555555555555555ull);
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((m * 0x0101010101010101ull) >> 56);
}

// Bytes as a number, the first byte lowest.
template <class Word>
inline Word Little(const std::uint8_t* p) {
    Word w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, sizeof w);
    } else {
        for (std::size_t k = 0; k < sizeof w; ++k) w |= static_cast<Word>(p[k]) << (8 * k);
    }
    return w;
}

#if defined(VENDREL_SCAN_SSE2)

constexpr int kBlock = 16;
constexpr int kMaskBits = 1;
using Mask = std::uint32_t;

struct Marks {
    Mask control, escape;
};

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Every(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

inline __m128i Equal(__m128i v, std::uint8_t b) { return _mm_cmpeq_epi8(v, Every(b)); }

inline Mask ToMask(__m128i hit) { return static_cast<Mask>(_mm_movemask_epi8(hit)); }

inline int FirstMarked(Mask m) { return std::countr_zero(m) / kMaskBits; }

inline Marks Scan(const std::uint8_t* p) {
    const __m128i v = Load(p);
    return {ToMask(_mm_or_si128(Equal(v, kStart), Equal(v, kEnd))), ToMask(Equal(v, kEscape))};
}

// One step of the move to the front: the bytes of `v` where `go` is set move `S` bytes.
template <int S>
inline __m128i MoveFront(__m128i v, __m128i go) {
    return _mm_or_si128(_mm_andnot_si128(go, v), _mm_srli_si128(_mm_and_si128(go, v), S));
}

template <int S>
inline void Step(__m128i& v, __m128i& distance) {
    const __m128i go = _mm_cmpeq_epi8(_mm_and_si128(distance, Every(S)), Every(S));
    v = MoveFront<S>(v, go);
    distance = MoveFront<S>(distance, go);
}

// Stores the unescaped block and gives the pending escape and the count of kept bytes.
inline int Finish(__m128i v, Mask escaped, int skip, int run, bool& pending, std::uint8_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    if (run > 0) pending = (escaped >> (skip + run - 1) & 1) != 0;
    return run - CountBits(escaped);
}

VENDREL_ALWAYS_INLINE int Unescape(const std::uint8_t* in, int skip, int run, bool& pending,
                                   std::uint8_t* out) {
    const __m128i position = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i first = Every(static_cast<std::uint8_t>(skip));
    const __m128i before = _mm_cmpgt_epi8(first, position);
    const __m128i inRun = _mm_andnot_si128(
        before, _mm_cmpgt_epi8(Every(static_cast<std::uint8_t>(skip + run)), position));
    __m128i v = Load(in);
    const __m128i escapes = _mm_and_si128(Equal(v, kEscape), inRun);
    const __m128i dropped = _mm_or_si128(escapes, before);
    // The bytes right behind an escape (the first one of the run behind the pending one) that
    // are no escape themselves lose the offset; the dropped bytes become zeros.
    const __m128i pendingHere =
        _mm_and_si128(_mm_cmpeq_epi8(position, first), pending ? Every(0xFF) : Every(0));
    const __m128i behind = _mm_or_si128(_mm_slli_si128(escapes, 1), pendingHere);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_andnot_si128(escapes, behind), Every(kOffset)));
    v = _mm_andnot_si128(dropped, v);
    const Mask droppedBits = ToMask(dropped);
    if ((droppedBits & (droppedBits - 1)) == 0) {
        // At most one byte to drop, the common case: close its gap in one move.
        const __m128i keep = _mm_cmpgt_epi8(
            Every(static_cast<std::uint8_t>(FirstMarked(droppedBits | 1u << kBlock))), position);
        v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_srli_si128(v, 1)));
        return Finish(v, ToMask(escapes), skip, run, pending, out);
    }
    // How many dropped bytes lie before each byte.
    __m128i distance = _mm_and_si128(dropped, Every(1));
    distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 1));
    distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 2));
    distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 4));
    distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 8));
    distance = _mm_andnot_si128(dropped, distance);
    Step<1>(v, distance);
    Step<2>(v, distance);
    Step<4>(v, distance);
    Step<8>(v, distance);
    return Finish(v, ToMask(escapes), skip, run, pending, out);
}

#elif defined(VENDREL_SCAN_NEON)

constexpr int kBlock = 16;
constexpr int kMaskBits = 4;
using Mask = std::uint64_t;

struct Marks {
    Mask control, escape;
};

inline uint8x16_t Equal(uint8x16_t v, std::uint8_t b) { return vceqq_u8(v, vdupq_n_u8(b)); }

// Narrows each 0x00/0xFF byte of `hit` to four bits of a 64-bit mask.
inline Mask ToMask(uint8x16_t hit) {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(hit), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}

inline int FirstMarked(Mask m) { return std::countr_zero(m) / kMaskBits; }

inline Marks Scan(const std::uint8_t* p) {
    const uint8x16_t v = vld1q_u8(p);
    return {ToMask(vorrq_u8(Equal(v, kStart), Equal(v, kEnd))), ToMask(Equal(v, kEscape))};
}

// `v` moved `S` bytes towards the back, or towards the front.
template <int S>
inline uint8x16_t Back(uint8x16_t v) {
    return vextq_u8(vdupq_n_u8(0), v, kBlock - S);
}
template <int S>
inline uint8x16_t Front(uint8x16_t v) {
    return vextq_u8(v, vdupq_n_u8(0), S);
}

template <int S>
inline void Step(uint8x16_t& v, uint8x16_t& distance) {
    const uint8x16_t go = vtstq_u8(distance, vdupq_n_u8(S));
    v = vorrq_u8(vbicq_u8(v, go), Front<S>(vandq_u8(v, go)));
    distance = vorrq_u8(vbicq_u8(distance, go), Front<S>(vandq_u8(distance, go)));
}

// Stores the unescaped block and gives the pending escape and the count of kept bytes.
inline int Finish(uint8x16_t v, Mask escaped, int skip, int run, bool& pending, std::uint8_t* out) {
    vst1q_u8(out, v);
    if (run > 0) pending = (escaped >> (kMaskBits * (skip + run - 1)) & 1) != 0;
    return run - CountBits(escaped) / kMaskBits;
}

VENDREL_ALWAYS_INLINE int Unescape(const std::uint8_t* in, int skip, int run, bool& pending,
                                   std::uint8_t* out) {
    static constexpr std::uint8_t kPosition[kBlock] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                       8, 9, 10, 11, 12, 13, 14, 15};
    const uint8x16_t position = vld1q_u8(kPosition);
    const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(skip));
    const uint8x16_t before = vcgtq_u8(first, position);
    const uint8x16_t inRun =
        vbicq_u8(vcgtq_u8(vdupq_n_u8(static_cast<std::uint8_t>(skip + run)), position), before);
    uint8x16_t v = vld1q_u8(in);
    const uint8x16_t escapes = vandq_u8(Equal(v, kEscape), inRun);
    const uint8x16_t dropped = vorrq_u8(escapes, before);
    // The bytes right behind an escape (the first one of the run behind the pending one) that
    // are no escape themselves lose the offset; the dropped bytes become zeros.
    const uint8x16_t pendingHere =
        vandq_u8(vceqq_u8(position, first), vdupq_n_u8(pending ? 0xFF : 0));
    const uint8x16_t behind = vorrq_u8(Back<1>(escapes), pendingHere);
    v = vsubq_u8(v, vandq_u8(vbicq_u8(behind, escapes), vdupq_n_u8(kOffset)));
    v = vbicq_u8(v, dropped);
    const Mask droppedBits = ToMask(dropped);
    if (droppedBits == (droppedBits & (~droppedBits + 1)) * 0xF) {
        // At most one byte to drop, the common case: close its gap in one move.
        const int at = droppedBits == 0 ? kBlock : FirstMarked(droppedBits);
        v = vbslq_u8(vcgtq_u8(vdupq_n_u8(static_cast<std::uint8_t>(at)), position), v, Front<1>(v));
        return Finish(v, ToMask(escapes), skip, run, pending, out);
    }
    // How many dropped bytes lie before each byte.
    uint8x16_t distance = vandq_u8(dropped, vdupq_n_u8(1));
    distance = vaddq_u8(distance, Back<1>(distance));
    distance = vaddq_u8(distance, Back<2>(distance));
    distance = vaddq_u8(distance, Back<4>(distance));
    distance = vaddq_u8(distance, Back<8>(distance));
    distance = vbicq_u8(distance, dropped);
    Step<1>(v, distance);
    Step<2>(v, distance);
    Step<4>(v, distance);
    Step<8>(v, distance);
    return Finish(v, ToMask(escapes), skip, run, pending, out);
}

#else

// Eight bytes in one 64-bit word, the first byte lowest whatever the machine's byte order.
constexpr int kBlock = 8;
constexpr int kMaskBits = 8;
using Mask = std::uint64_t;

struct Marks {
    Mask control, escape;
};

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = ~kLow7;

constexpr std::uint64_t Every(std::uint8_t b) { return 0x0101010101010101ull * b; }

inline std::uint64_t Load(const std::uint8_t* p) { return Little<std::uint64_t>(p); }

inline void Store(std::uint8_t* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, sizeof w);
    } else {
        for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
}

// The top bit of every byte of `w` that is zero, and no other bit: no carry crosses a byte.
inline Mask ZeroBytes(std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }

inline Mask Equal(std::uint64_t w, std::uint8_t b) { return ZeroBytes(w ^ Every(b)); }

inline int FirstMarked(Mask m) { return std::countr_zero(m) / kMaskBits; }

inline Marks Scan(const std::uint8_t* p) {
    const std::uint64_t w = Load(p);
    return {Equal(w, kStart) | Equal(w, kEnd), Equal(w, kEscape)};
}

// One step of the move to the front: the bytes of `w` whose distance has bit S move S bytes.
template <int S>
inline void Step(std::uint64_t& w, std::uint64_t& distance) {
    const std::uint64_t go = ((distance / S) & Every(1)) * 0xFF;
    w = (w & ~go) | (w & go) >> (8 * S);
    distance = (distance & ~go) | (distance & go) >> (8 * S);
}

// Stores the bytes of the block at `in` from position `skip` on at `out`, a whole block.
inline void StoreFrom(const std::uint8_t* in, int skip, std::uint8_t* out) {
    Store(out, Load(in) >> (8 * skip));
}

// The bits of the bytes before position `n`.
inline std::uint64_t Before(int n) {
    return n >= kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

VENDREL_ALWAYS_INLINE int Unescape(const std::uint8_t* in, int skip, int run, bool& pending,
                                   std::uint8_t* out) {
    std::uint64_t w = Load(in);
    const std::uint64_t before = Before(skip);
    const Mask escapes = Equal(w, kEscape) & Before(skip + run) & ~before;  // top bits
    const std::uint64_t dropped = (escapes >> 7) * 0xFF | before;
    // The bytes right behind an escape (the first one of the run behind the pending one) that
    // are no escape themselves lose the offset: each gains 0x100 - 0x40, with no carry between
    // bytes; the dropped bytes become zeros.
    const Mask pendingHere = pending ? Mask{0x80} << (8 * skip) : 0;
    const Mask behind = (escapes << 8 | pendingHere) & ~escapes;
    const std::uint64_t less = (behind >> 7) * static_cast<std::uint8_t>(0x100 - kOffset);
    w = ((w & kLow7) + (less & kLow7)) ^ ((w ^ less) & kHigh);
    w &= ~dropped;
    const std::uint64_t droppedTop = dropped & kHigh;
    if ((droppedTop & (droppedTop - 1)) == 0) {
        // At most one byte to drop, the common case: close its gap in one move.
        const int at = droppedTop == 0 ? kBlock : std::countr_zero(droppedTop) / 8;
        w = (w & Before(at)) | (w >> 8 & ~Before(at));
    } else {
        // How many dropped bytes lie before each byte.
        std::uint64_t distance = dropped & Every(1);
        distance += distance << 8;
        distance += distance << 16;
        distance += distance << 32;
        distance &= ~dropped;
        Step<1>(w, distance);
        Step<2>(w, distance);
        Step<4>(w, distance);
    }
    Store(out, w);
    if (run > 0) pending = (escapes >> (8 * (skip + run) - 1) & 1) != 0;
    return run - CountBits(escapes);
}

#endif

#if defined(VENDREL_SCAN_SSE2) || defined(VENDREL_SCAN_NEON)
// Stores the bytes of the block at `in` from position `skip` on at `out`, a whole block: a
// byte shift by a count known only at run time, on the block's two little-endian halves.
inline void StoreFrom(const std::uint8_t* in, int skip, std::uint8_t* out) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, in, sizeof low);
    std::memcpy(&high, in + 8, sizeof high);
    const int bits = 8 * skip;
    if (bits >= 64) {
        low = high >> (bits - 64);
        high = 0;
    } else if (bits > 0) {
        low = low >> bits | high << (64 - bits);
        high >>= bits;
    }
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 8, &high, sizeof high);
}
#endif

// The marks of the first `n` bytes of a block only.
inline Mask Below(Mask m, int n) {
    return n >= kBlock ? m : m & ((Mask{1} << (n * kMaskBits)) - 1);
}

// The `n` bytes at `p` (0 to 8) as the low bytes of a word whose first byte is lowest, zeros
// above them; no byte outside them is read:
//   n 3, p 41 42 43  ->  41 42 43 00 00 00 00 00
inline std::uint64_t LowBytes(const std::uint8_t* p, int n) {
    if (n >= 4) {
        // Four bytes from the front and four from the back: below 8 bytes they overlap, on
        // the same bytes.
        return Little<std::uint32_t>(p) | std::uint64_t{Little<std::uint32_t>(p + n - 4)}
                                              << (8 * (n - 4));
    }
    if (n == 0) return 0;
    // The first, the middle and the last byte; of 1 or 2 bytes, some are the same byte.
    return std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << (8 * (n / 2)) |
           std::uint64_t{p[n - 1]} << (8 * (n - 1));
}

// Writes the `n` bytes at `p` (fewer than a block) to the front of the block at `out`, zeros
// behind them, in one store of the whole block, so that the block loads that follow take
// their bytes from that store. Zeros are payload, never a start, end or escape byte, so a
// scan of the block finds what a scan of the `n` bytes finds:
//   n 5, p 05 1A 41 7F 03  ->  05 1A 41 7F 03 00 00 00 00 00 00 00 00 00 00 00
inline void CopyShort(const std::uint8_t* p, int n, std::uint8_t* out) {
#if defined(VENDREL_SCAN_SSE2) || defined(VENDREL_SCAN_NEON)
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (n >= 8) {
        // The second word: the last eight bytes, moved down past those the first word holds,
        // without a branch on how many.
        first = Little<std::uint64_t>(p);
        second = Little<std::uint64_t>(p + n - 8) >> (8 * (15 - n)) >> 8;
    } else {
        first = LowBytes(p, n);
    }
#if defined(VENDREL_SCAN_SSE2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first)));
#else
    vst1q_u8(out, vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(first), vcreate_u64(second))));
#endif
#else
    Store(out, LowBytes(p, n));
#endif
}

}  // namespace

// The receive fields while Decode or DecodeByte works on them. Decode keeps them in locals:
// its byte stores into rxBuf could alias any member, and would force every field out to memory
// and back after each byte.
struct FrameCodec::Receiver {
    std::uint8_t state;
    bool escapePending;
    int count;
    int overflows;
    int restarts;

    // One row of the receive table (framing on); writes to `out` only for a DataByte.
    DecodeResult Step(std::uint8_t b, std::uint8_t* out) {
        if (state == Hunting) {
            // Everything outside a frame is noise, end and escape bytes included.
            if (b == kStartByte) {
                escapePending = false;
                state = InFrame;
            }
            return NoByte;
        }
        switch (b) {
            case kStartByte:
                // A start byte inside a frame spoils it; it does not open a new one either.
                count = 0;
                ++restarts;
                state = Hunting;
                return NoByte;
            case kEndByte:
                state = Hunting;
                return EndOfFrame;
            case kEscapeByte:
                escapePending = true;
                return NoByte;
            default:
                // Any byte after an escape is taken minus the offset, stuffed by the sender or
                // not.
                *out = escapePending ? static_cast<std::uint8_t>(b - kEscapeOffset) : b;
                escapePending = false;
                return DataByte;
        }
    }

    // A frame grew past kMaxPayload: drop it and hunt for the next start byte.
    void DropOverlong() {
        state = Hunting;
        count = 0;
        ++overflows;
    }
};

FrameCodec::Receiver FrameCodec::LoadReceiver() const {
    return {rxState, escapePending, rxCount, overflowCount, restartCount};
}

void FrameCodec::StoreReceiver(const Receiver& r) {
    rxState = r.state;
    escapePending = r.escapePending;
    rxCount = r.count;
    overflowCount = r.overflows;
    restartCount = r.restarts;
}

FrameCodec::FrameCodec() { ResetReceiver(); }

void FrameCodec::ResetReceiver() {
    rxState = Hunting;
    rxCount = 0;
}

const std::uint8_t* FrameCodec::Encode(const std::uint8_t* data, int len, int& out_size) {
    if (!IsFramingEnabled()) {
        out_size = len;
        return data;
    }
    if (len < 0 || len > kMaxPayload) return nullptr;
    // Stuffing writes two bytes for every payload byte at most, so every store below stays
    // inside txBuf, the whole blocks and the second byte that Stuff always writes included.
    std::uint8_t* out = txBuf;
    *out++ = kStartByte;
    int i = 0;
    for (; len - i >= kBlock; i += kBlock) {
        const Marks m = Scan(data + i);
        if ((m.control | m.escape) == 0) {
            std::memcpy(out, data + i, kBlock);
            out += kBlock;
        } else {
            for (int k = 0; k < kBlock; ++k) out = Stuff(data[i + k], out);
        }
    }
    for (; i < len; ++i) out = Stuff(data[i], out);
    *out++ = kEndByte;
    out_size = static_cast<int>(out - txBuf);
    return txBuf;
}

int FrameCodec::EncodeByte(std::uint8_t b, std::uint8_t* out) const {
    if (!IsFramingEnabled() || NeedsStuffing(b) == 0) {
        out[0] = b;
        return 1;
    }
    out[0] = kEscapeByte;
    out[1] = static_cast<std::uint8_t>(b + kEscapeOffset);
    return 2;
}

FrameCodec::DecodeResult FrameCodec::DecodeByte(std::uint8_t b, std::uint8_t* out) {
    if (!IsFramingEnabled()) {
        *out = b;
        return EndOfFrame;
    }
    Receiver r = LoadReceiver();
    const DecodeResult result = r.Step(b, out);
    StoreReceiver(r);
    return result;
}

const std::uint8_t* FrameCodec::Decode(const std::uint8_t* data, int& index, int len,
                                       int& out_size) {
    if (!IsFramingEnabled()) {
        if (index == len) return nullptr;
        out_size = len;
        index = len;
        return data;
    }
    if (index < 0 || index >= len) return nullptr;
    // A block is stored whole at rxCount, which is at most kMaxPayload at that point.
    static_assert(kBlock <= kScanBlock && sizeof rxBuf >= kMaxPayload + kBlock);
    // The link's usual message: a whole frame right here that ends within the block behind its
    // start byte, escapes or not. Taken at once, the rest of the chunk however short:
    //   01 05 1A 41 7F 03 01 ...  ->  05 01 7F, index on the next 01
    if (rxState == Hunting && data[index] == kStartByte) {
        const std::uint8_t* block = data + index + 1;
        const int left = len - index - 1;
        std::uint8_t copy[kBlock];
        if (left < kBlock) {
            CopyShort(block, left, copy);
            block = copy;
        }
        const Marks m = Scan(block);
        if (m.control != 0) {
            const int end = FirstMarked(m.control);
            if (block[end] == kEndByte) {
                // As the table leaves it; the next start byte clears it.
                bool pending = false;
                if (Below(m.escape, end) == 0) {
                    std::memcpy(rxBuf, block, kBlock);
                    out_size = end;
                } else {
                    out_size = Unescape(block, 0, end, pending, rxBuf);
                }
                escapePending = pending;
                index += end + 2;
                return rxBuf;
            }
        }
    }
    return DecodeStream(data, index, len, out_size);
}

const std::uint8_t* FrameCodec::DecodeStream(const std::uint8_t* data, int& index, int len,
                                             int& out_size) {
    Receiver r = LoadReceiver();
    // A chunk shorter than a block goes behind a block of zeros, and `data` points at its copy
    // there: the steps below then take it as they take the last bytes of a longer chunk, from
    // a block that ends at the chunk's end, and read nothing past it.
    std::uint8_t padded[2 * kBlock];
    if (len < kBlock) {
        std::memset(padded, 0, kBlock);
        CopyShort(data, len, padded + kBlock);
        data = padded + kBlock;
    }
    int i = index;
    while (i < len) {
        if (r.state == Hunting) {
            // Noise up to the next start byte changes nothing: skip it in one search.
            if (data[i] != kStartByte) {
                const void* start =
                    std::memchr(data + i, kStartByte, static_cast<std::size_t>(len - i));
                if (start == nullptr) break;
                i = static_cast<int>(static_cast<const std::uint8_t*>(start) - data);
            }
            r.escapePending = false;
            r.state = InFrame;
            ++i;
        }
        // Inside a frame: a block at a time up to the next start or end byte. A run may pass
        // the payload limit; the frame is then dropped, and since the run holds no start byte,
        // hunting resumes at its end.
        //
        // Whole blocks without a start or an end byte first, in a loop of their own, so that
        // the next block's load need not wait for this block's scan. A block keeps at most as
        // many bytes as it holds, so up to `last` each fits within the payload limit whole.
        const int last = std::min(len - kBlock, i + (kMaxPayload - kBlock - r.count));
        Marks m{};
        bool scanned = false;
        while (i <= last) {
            m = Scan(data + i);
            if (m.control != 0) {
                scanned = true;
                break;
            }
            if (m.escape == 0 && !r.escapePending) {
                std::memcpy(rxBuf + r.count, data + i, kBlock);
                r.count += kBlock;
            } else {
                r.count += Unescape(data + i, 0, kBlock, r.escapePending, rxBuf + r.count);
            }
            i += kBlock;
        }
        if (i == len) break;
        // The block that starts here or, near the end of the chunk, the chunk's last block,
        // whose first `skip` bytes were taken already.
        const std::uint8_t* block = data + i;
        int skip = 0;
        if (len - i < kBlock) {
            block = data + len - kBlock;
            skip = kBlock - (len - i);
            scanned = false;
        }
        if (!scanned) m = Scan(block);
        const int span = std::min(kBlock - skip, len - i);
        const Mask control = m.control >> (skip * kMaskBits);
        const int run = control == 0 ? span : std::min(span, FirstMarked(control));
        if (!r.escapePending && Below(m.escape >> (skip * kMaskBits), run) == 0) {
            // Payload as it stands; what lies past the run is overwritten later or never read.
            if (skip == 0) {
                std::memcpy(rxBuf + r.count, block, kBlock);
            } else {
                StoreFrom(block, skip, rxBuf + r.count);
            }
            r.count += run;
        } else {
            r.count += Unescape(block, skip, run, r.escapePending, rxBuf + r.count);
        }
        i += run;
        if (r.count > kMaxPayload) {
            r.DropOverlong();
            r.escapePending = false;  // as the byte that overflowed left it
            continue;
        }
        if (run == span) continue;
        // A start or an end byte, which the table takes: the end byte completes the frame
        // whatever escape is pending, the start byte spoils it.
        if (r.Step(data[i++], nullptr) == EndOfFrame) {
            out_size = r.count;
            index = i;
            r.count = 0;
            StoreReceiver(r);
            return rxBuf;
        }
    }
    StoreReceiver(r);
    return nullptr;
}

}  // namespace tcplink
