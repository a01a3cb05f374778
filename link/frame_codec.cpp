#include "link/frame_codec.h"

#include <bit>
#include <cstring>

// Vector instructions that every compiler for the target enables by default: SSE2 is part of
// x86-64, NEON of AArch64. VENDREL_PORTABLE_SCAN forces the portable 8-byte scan everywhere.
#if !defined(VENDREL_PORTABLE_SCAN) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VENDREL_SCAN_SSE2 1
#include <emmintrin.h>
#elif !defined(VENDREL_PORTABLE_SCAN) && (defined(__ARM_NEON) || defined(_M_ARM64))
#define VENDREL_SCAN_NEON 1
#include <arm_neon.h>
#endif

namespace tcplink {
namespace {

constexpr std::uint8_t kStart = FrameCodec::kStartByte;
constexpr std::uint8_t kEnd = FrameCodec::kEndByte;
constexpr std::uint8_t kEscape = FrameCodec::kEscapeByte;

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
    out[1] = static_cast<std::uint8_t>(b + FrameCodec::kEscapeOffset);
    return out + 1 + stuffed;
}

// The block scan. A mask has kMaskBits bits for each byte of a block, the first byte lowest;
// they are set where the byte is one of those looked for, so the position of the first such
// byte is countr_zero(mask) / kMaskBits.
#if defined(VENDREL_SCAN_SSE2)

constexpr int kBlock = 16;
constexpr int kMaskBits = 1;
using Mask = std::uint32_t;

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Equal(__m128i v, std::uint8_t b) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
}

inline Mask StuffedMask(const std::uint8_t* p) {
    const __m128i v = Load(p);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(Equal(v, kStart), Equal(v, kEnd)), Equal(v, kEscape));
    return static_cast<Mask>(_mm_movemask_epi8(hit));
}

#elif defined(VENDREL_SCAN_NEON)

constexpr int kBlock = 16;
constexpr int kMaskBits = 4;
using Mask = std::uint64_t;

// Narrows each 0x00/0xFF byte of `hit` to four bits of a 64-bit mask.
inline Mask ToMask(uint8x16_t hit) {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(hit), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}

inline Mask StuffedMask(const std::uint8_t* p) {
    const uint8x16_t v = vld1q_u8(p);
    const uint8x16_t hit =
        vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(kStart)), vceqq_u8(v, vdupq_n_u8(kEnd))),
                 vceqq_u8(v, vdupq_n_u8(kEscape)));
    return ToMask(hit);
}

#else

// Eight bytes in one 64-bit word, the first byte lowest whatever the machine's byte order.
constexpr int kBlock = 8;
constexpr int kMaskBits = 8;
using Mask = std::uint64_t;

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

constexpr std::uint64_t EveryByte(std::uint8_t b) { return 0x0101010101010101ull * b; }

inline std::uint64_t Load(const std::uint8_t* p) {
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, sizeof w);
    } else {
        for (int k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    }
    return w;
}

// The top bit of every byte of `w` that is zero, and no other bit: no carry crosses a byte.
inline Mask ZeroBytes(std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }

inline Mask StuffedMask(const std::uint8_t* p) {
    const std::uint64_t w = Load(p);
    return ZeroBytes(w ^ EveryByte(kStart)) | ZeroBytes(w ^ EveryByte(kEnd)) |
           ZeroBytes(w ^ EveryByte(kEscape));
}

#endif

inline int FirstMarked(Mask m) { return std::countr_zero(m) / kMaskBits; }

}  // namespace

FrameCodec::FrameCodec() { ResetReceiver(); }

void FrameCodec::ResetReceiver() {
    rxState = Hunting;
    rxCount = 0;
}

void FrameCodec::DropOverlong() {
    ResetReceiver();
    ++overflowCount;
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
        if (StuffedMask(data + i) == 0) {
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
    return FramedDecodeByte(b, out);
}

FrameCodec::DecodeResult FrameCodec::FramedDecodeByte(std::uint8_t b, std::uint8_t* out) {
    if (rxState == Hunting) {
        // Everything outside a frame is noise, end and escape bytes included.
        if (b == kStartByte) {
            escapePending = false;
            rxState = InFrame;
        }
        return NoByte;
    }
    switch (b) {
        case kStartByte:
            // A start byte inside a frame spoils it; it does not open a new one either.
            rxCount = 0;
            ++restartCount;
            rxState = Hunting;
            return NoByte;
        case kEndByte:
            rxState = Hunting;
            return EndOfFrame;
        case kEscapeByte:
            escapePending = true;
            return NoByte;
        default:
            // Any byte after an escape is taken minus the offset, stuffed by the sender or not.
            *out = escapePending ? static_cast<std::uint8_t>(b - kEscapeOffset) : b;
            escapePending = false;
            return DataByte;
    }
}

const std::uint8_t* FrameCodec::Decode(const std::uint8_t* data, int& index, int len,
                                       int& out_size) {
    if (!IsFramingEnabled()) {
        if (index == len) return nullptr;
        out_size = len;
        index = len;
        return data;
    }
    if (index < 0) return nullptr;
    static_assert(kBlock <= kScanBlock, "rxBuf must take a whole block at rxCount");
    int i = index;
    while (i < len) {
        if (rxState == Hunting) {
            // Noise up to the next start byte changes nothing: skip it in one search.
            if (data[i] != kStartByte) {
                const void* start =
                    std::memchr(data + i, kStartByte, static_cast<std::size_t>(len - i));
                if (start == nullptr) break;
                i = static_cast<int>(static_cast<const std::uint8_t*>(start) - data);
            }
            escapePending = false;
            rxState = InFrame;
            ++i;
            continue;
        }
        if (!escapePending) {
            // A run of bytes that travel as themselves is payload as it stands: store a whole
            // block, keep the part of it before the first start, end or escape byte.
            bool dropped = false;
            while (len - i >= kBlock) {
                const Mask m = StuffedMask(data + i);
                std::memcpy(rxBuf + rxCount, data + i, kBlock);
                const int run = m == 0 ? kBlock : FirstMarked(m);
                if (rxCount + run > kMaxPayload) {
                    // The byte that would be number kMaxPayload + 1 ends the frame here.
                    i += kMaxPayload + 1 - rxCount;
                    DropOverlong();
                    dropped = true;
                    break;
                }
                rxCount += run;
                i += run;
                if (run < kBlock) break;
            }
            if (dropped || i == len) continue;
        }
        switch (FramedDecodeByte(data[i++], rxBuf + rxCount)) {
            case DataByte:
                if (++rxCount > kMaxPayload) {
                    // Too long to be a message: drop it and ignore the rest up to the next start.
                    DropOverlong();
                }
                break;
            case EndOfFrame:
                out_size = rxCount;
                index = i;
                rxCount = 0;
                return rxBuf;
            case NoByte:
                break;
        }
    }
    return nullptr;
}

}  // namespace tcplink
