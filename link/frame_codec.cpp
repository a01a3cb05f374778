// The receive table that the comments below refer to is in doc/protocol.md.
#include "link/frame_codec.h"

#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "link/frame_codec_engine.h"
#include "link/frame_codec_paths.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#endif

// The paths this source builds with the instructions that every compiler for the target enables
// by default: the portable 8-byte words everywhere, SSE2 on x86-64, NEON on little-endian
// AArch64. SSSE3 and AVX2 (with AVX2+BMI2) have sources of their own, built with their flags.
#if defined(__SSE2__) || defined(_M_X64)
#define VENDREL_SCAN_SSE2 1
#endif
#if defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN)
#define VENDREL_SCAN_NEON 1
#include <arm_neon.h>
#endif

namespace tcplink {
namespace codec {
namespace {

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

// What the portable and the SSE2 kernel share: the baseline's bit counts, and stuffing byte by
// byte a block that holds a byte to stuff.
template <int Block>
struct Baseline {
    static int Ctz(std::uint32_t m) { return std::countr_zero(m); }
    // Masks of one block: at most 16 bits, two look-ups.
    static int Pop(std::uint32_t m) {
        static_assert(Block <= 16);
        return kTables.count[m & 0xFF] + kTables.count[m >> 8 & 0xFF];
    }
    static std::uint8_t* StuffMarked(const std::uint8_t* p, const auto&, std::uint32_t, int n,
                                     std::uint8_t* out) {
        for (int k = 0; k < n; ++k) out = Stuff(p[k], out);
        return out;
    }
};

// The portable kernel is the reference of the format for a newcomer; every other path does the
// same with wider registers. The format: a frame is the start byte 0x01, the payload, the end
// byte 0x03; a payload byte that is 0x01, 0x03 or the escape 0x1A travels as 0x1A followed by the
// byte plus 0x40. So the payload 05 01 1A 03 7F is sent as
//   01  05  1A 41  1A 5A  1A 43  7F  03
// The engine (frame_codec_engine.h) walks the bytes a block at a time and asks the kernel only
// these questions about one block (here 8 bytes in a 64-bit word, the first byte lowest):
//   Mark     which bytes are start or end bytes (`control`) and which are escapes (`escape`),
//            one bit a byte: 05 1A 41 03 ... -> control 0b1000, escape 0b0010
//   Unstuff  the block's payload bytes in order: escapes and control bytes left out, the byte
//            after an escape less 0x40: 05 1A 41 ... -> 05 01 ...
//   Stuff    (StuffMarked, in Baseline above) byte by byte, as the format says.
// A block with no control byte and no escape is payload as it came and is copied whole; that is
// where the speed comes from. Where a frame starts and ends, how long it is and what carries
// over from one chunk to the next are the engine's, the same for every path.
// Portable: 8-byte words, the first byte lowest, whatever the machine's byte order.
struct PortableKernel : Baseline<8> {
    static constexpr int kBlock = 8;
    using V = std::uint64_t;
    struct Marks {
        std::uint32_t control, escape;
    };
    static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    static constexpr std::uint64_t kHigh = 0x8080808080808080ull;

    static V Load(const std::uint8_t* p) {
        V w = 0;
        for (int k = 0; k < kBlock; ++k) w |= static_cast<V>(p[k]) << (8 * k);
        return w;
    }
    static void Store(V w, std::uint8_t* out) {
        for (int k = 0; k < kBlock; ++k) out[k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
    static V LoadTail(const std::uint8_t* p, int n) { return LowBytes(p, n); }
    // The top bit of each byte of `w` that equals `b`, without carries between bytes.
    static std::uint64_t Equal(V w, std::uint8_t b) {
        const std::uint64_t x = w ^ (0x0101010101010101ull * b);
        return ~(((x & kLow7) + kLow7) | x) & kHigh;
    }
    // Top bits to one bit a byte: bit k of the result is the top bit of byte k.
    static std::uint32_t Bits(std::uint64_t top) {
        return static_cast<std::uint32_t>(((top >> 7) * 0x0102040810204080ull) >> 56);
    }
    static Marks Mark(V w) {
        return {Bits(Equal(w, kStart) | Equal(w, kEnd)), Bits(Equal(w, kEscape))};
    }
    static void Unstuff(V w, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        const std::uint32_t dropped = m.control | m.escape;
        const std::uint32_t less = (m.escape << 1 | carry) & ~dropped;
        int o = 0;
        for (int k = 0; k < kBlock; ++k) {
            const auto b = static_cast<std::uint8_t>(w >> (8 * k));
            out[o] = static_cast<std::uint8_t>(b - ((less >> k & 1) != 0 ? kOffset : 0));
            o += static_cast<int>(~dropped >> k & 1);
        }
    }
};

#if defined(VENDREL_SCAN_SSE2)

// SSE2: 16-byte blocks; the kept bytes move to the front through a shift network.
struct Sse2Kernel : Sse2Blocks, Baseline<16> {
    // One step of the move to the front: the bytes of `v` where `go` is set move `S` bytes.
    template <int S>
    static __m128i MoveFront(__m128i v, __m128i go) {
        return _mm_or_si128(_mm_andnot_si128(go, v), _mm_srli_si128(_mm_and_si128(go, v), S));
    }
    // The kept bytes whose distance has the bit S move S bytes, their distances with them.
    template <int S>
    static void MoveKeptBy(__m128i& v, __m128i& distance) {
        const __m128i go = _mm_cmpeq_epi8(_mm_and_si128(distance, Every(S)), Every(S));
        v = MoveFront<S>(v, go);
        distance = MoveFront<S>(distance, go);
    }

    // The kept bytes move towards the front by the number of dropped bytes before them, in
    // steps of 1, 2, 4 and 8 bytes, each step moving those whose distance has that bit: two
    // kept bytes never meet, as the one behind never has more than the bytes between them
    // still to go.
    static void Unstuff(V v, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        const __m128i dropped = _mm_or_si128(m.controlV, m.escapeV);
        const __m128i behind =
            _mm_or_si128(_mm_slli_si128(m.escapeV, 1), _mm_cvtsi32_si128(carry != 0 ? 0xFF : 0));
        v = _mm_sub_epi8(v, _mm_and_si128(_mm_andnot_si128(dropped, behind), Every(kOffset)));
        const std::uint32_t droppedBits = m.control | m.escape;
        if ((droppedBits & (droppedBits - 1)) == 0) {
            // At most one byte to drop, the common case: close its gap in one move.
            const __m128i position =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const int at = droppedBits == 0 ? kBlock : Ctz(droppedBits);
            const __m128i keep = _mm_cmpgt_epi8(Every(static_cast<std::uint8_t>(at)), position);
            v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_srli_si128(v, 1)));
            Store(v, out);
            return;
        }
        v = _mm_andnot_si128(dropped, v);
        // How many dropped bytes lie before each byte.
        __m128i distance = _mm_and_si128(dropped, Every(1));
        distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 1));
        distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 2));
        distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 4));
        distance = _mm_add_epi8(distance, _mm_slli_si128(distance, 8));
        distance = _mm_andnot_si128(dropped, distance);
        MoveKeptBy<1>(v, distance);
        MoveKeptBy<2>(v, distance);
        MoveKeptBy<4>(v, distance);
        MoveKeptBy<8>(v, distance);
        Store(v, out);
    }
};

#endif

#if defined(VENDREL_SCAN_NEON)

// NEON: 16-byte blocks; bytes move through table lookups (tbl), 8 at a time.
struct NeonKernel : Baseline<16> {
    static constexpr int kBlock = 16;
    using V = uint8x16_t;
    struct Marks {
        std::uint32_t control, escape;
    };

    static V Load(const std::uint8_t* p) { return vld1q_u8(p); }
    static V LoadTail(const std::uint8_t* p, int n) {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        LowWords(p, n, first, second);
        return vcombine_u8(vcreate_u8(first), vcreate_u8(second));
    }
    static void Store(V v, std::uint8_t* out) { vst1q_u8(out, v); }
    static uint8x16_t Weights() {
        static constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                      1, 2, 4, 8, 16, 32, 64, 128};
        return vld1q_u8(kWeights);
    }
    // Each 0x00/0xFF byte of `hit` as one bit.
    static std::uint32_t Bits(uint8x16_t hit) {
        const uint8x16_t t = vandq_u8(hit, Weights());
        return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(t))) |
               static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(t))) << 8;
    }
    // One bit a byte to 0x00/0xFF bytes.
    static uint8x16_t Bytes(std::uint32_t bits) {
        const uint8x16_t spread = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(bits)),
                                              vdup_n_u8(static_cast<std::uint8_t>(bits >> 8)));
        return vtstq_u8(spread, Weights());
    }
    static Marks Mark(V v) {
        const uint8x16_t control =
            vorrq_u8(vceqq_u8(v, vdupq_n_u8(kStart)), vceqq_u8(v, vdupq_n_u8(kEnd)));
        return {Bits(control), Bits(vceqq_u8(v, vdupq_n_u8(kEscape)))};
    }
    static void Unstuff(V v, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        const std::uint32_t dropped = m.control | m.escape;
        const std::uint32_t less = (m.escape << 1 | carry) & ~dropped;
        v = vsubq_u8(v, vandq_u8(Bytes(less), vdupq_n_u8(kOffset)));
        const std::uint32_t keep = ~dropped & 0xFFFF;
        const unsigned low = keep & 0xFF;
        const unsigned high = keep >> 8;
        const uint8x16_t shuffle = vcombine_u8(vld1_u8(kTables.keep[low]),
                                               vadd_u8(vld1_u8(kTables.keep[high]), vdup_n_u8(8)));
        const uint8x16_t kept = vqtbl1q_u8(v, shuffle);
        vst1_u8(out, vget_low_u8(kept));
        vst1_u8(out + kTables.count[low], vget_high_u8(kept));
    }
    static std::uint8_t* StuffMarked(const std::uint8_t*, V v, std::uint32_t stuffed, int n,
                                     std::uint8_t* out) {
        for (int half = 0; half < Groups(n); ++half) {
            const unsigned g = stuffed >> (8 * half) & 0xFF;
            const uint8x16_t index =
                vld1q_u8(half == 0 ? kTables.expand[g] : kTables.expandHigh[g]);
            Store(vaddq_u8(vqtbl1q_u8(v, index), vld1q_u8(kTables.add[g])), out);
            out += 8 + kTables.count[g];
        }
        return out - PastTheEnd(n);
    }
};

#endif

constexpr Path kPortable = MakePath<PortableKernel>(FrameCodec::CpuPath::Portable, "portable");
#if defined(VENDREL_SCAN_SSE2)
constexpr Path kSse2 = MakePath<Sse2Kernel>(FrameCodec::CpuPath::Sse2, "SSE2");
#endif
#if defined(VENDREL_SCAN_NEON)
constexpr Path kNeon = MakePath<NeonKernel>(FrameCodec::CpuPath::Neon, "NEON");
#endif

}  // namespace

const Path* PortablePath() { return &kPortable; }

const Path* Sse2Path() {
#if defined(VENDREL_SCAN_SSE2)
    return &kSse2;
#else
    return nullptr;
#endif
}

const Path* NeonPath() {
#if defined(VENDREL_SCAN_NEON)
    return &kNeon;
#else
    return nullptr;
#endif
}

}  // namespace codec

namespace {

using codec::Path;

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Whether BMI2's bit extract (pext) takes a few cycles, as on Intel's CPUs and AMD's from family
// 19h (Zen 3) on. AMD's and Hygon's earlier ones run it as microcode, tens to hundreds of
// cycles a mask: there AVX2 without it is faster.
bool BitExtractIsFast() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) return false;
    char vendor[12];
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    const bool amdDesign = std::memcmp(vendor, "AuthenticAMD", 12) == 0 ||
                           std::memcmp(vendor, "HygonGenuine", 12) == 0;
    if (!amdDesign) return true;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const unsigned base = a >> 8 & 0xF;
    const unsigned family = base == 0xF ? base + (a >> 20 & 0xFF) : base;
    return family >= 0x19;
}
#endif

// Whether the CPU runs the instructions of `path` (and the OS keeps their registers).
bool CpuRuns(FrameCodec::CpuPath path) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_cpu_init();
    switch (path) {
        case FrameCodec::CpuPath::Ssse3:
            return __builtin_cpu_supports("ssse3");
        case FrameCodec::CpuPath::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                   __builtin_cpu_supports("pclmul");
        case FrameCodec::CpuPath::Avx2Bmi2:
            return CpuRuns(FrameCodec::CpuPath::Avx2) && BitExtractIsFast();
        case FrameCodec::CpuPath::Avx512:
            return CpuRuns(FrameCodec::CpuPath::Avx2Bmi2) && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi2");
        default:
            return true;
    }
#else
    return path != FrameCodec::CpuPath::Ssse3 && path != FrameCodec::CpuPath::Avx2 &&
           path != FrameCodec::CpuPath::Avx2Bmi2 && path != FrameCodec::CpuPath::Avx512;
#endif
}

const Path* Built(FrameCodec::CpuPath path) {
    switch (path) {
        case FrameCodec::CpuPath::Portable:
            return codec::PortablePath();
        case FrameCodec::CpuPath::Sse2:
            return codec::Sse2Path();
        case FrameCodec::CpuPath::Ssse3:
            return codec::Ssse3Path();
        case FrameCodec::CpuPath::Avx2:
            return codec::Avx2Path();
        case FrameCodec::CpuPath::Avx2Bmi2:
            return codec::Avx2Bmi2Path();
        case FrameCodec::CpuPath::Avx512:
            return codec::Avx512Path();
        case FrameCodec::CpuPath::Neon:
            return codec::NeonPath();
    }
    return nullptr;
}

const Path* Runnable(FrameCodec::CpuPath path) {
    const Path* p = Built(path);
    return p != nullptr && CpuRuns(path) ? p : nullptr;
}

// The fastest path that this build and CPU run, found once.
const Path& Fastest() {
    static const Path* const fastest = [] {
        for (FrameCodec::CpuPath path :
             {FrameCodec::CpuPath::Avx512, FrameCodec::CpuPath::Avx2Bmi2, FrameCodec::CpuPath::Avx2,
              FrameCodec::CpuPath::Ssse3, FrameCodec::CpuPath::Neon, FrameCodec::CpuPath::Sse2}) {
            if (const Path* p = Runnable(path)) return p;
        }
        return codec::PortablePath();
    }();
    return *fastest;
}

}  // namespace

const char* FrameCodec::PathName(CpuPath path) {
    switch (path) {
        case CpuPath::Portable:
            return "portable";
        case CpuPath::Sse2:
            return "SSE2";
        case CpuPath::Ssse3:
            return "SSSE3";
        case CpuPath::Avx2:
            return "AVX2";
        case CpuPath::Avx2Bmi2:
            return "AVX2+BMI2";
        case CpuPath::Avx512:
            return "AVX-512";
        case CpuPath::Neon:
            return "NEON";
    }
    return "?";
}

bool FrameCodec::HasPath(CpuPath path) { return Runnable(path) != nullptr; }

FrameCodec::CpuPath FrameCodec::FastestPath() { return Fastest().id; }

FrameCodec::CpuPath FrameCodec::PathTaken() const { return path->id; }

namespace {

// One row of the receive table (framing on); writes to `out` only for a DataByte.
FrameCodec::DecodeResult ReceiveByte(codec::Receiver& r, std::uint8_t b, std::uint8_t* out) {
    if (r.state == FrameCodec::Hunting) {
        // Everything outside a frame is noise, end and escape bytes included.
        if (b == FrameCodec::kStartByte) {
            r.escapePending = false;
            r.state = FrameCodec::InFrame;
        }
        return FrameCodec::NoByte;
    }
    switch (b) {
        case FrameCodec::kStartByte:
            // A start byte inside a frame spoils it; it does not open a new one either.
            r.count = 0;
            ++r.restarts;
            r.state = FrameCodec::Hunting;
            return FrameCodec::NoByte;
        case FrameCodec::kEndByte:
            r.state = FrameCodec::Hunting;
            return FrameCodec::EndOfFrame;
        case FrameCodec::kEscapeByte:
            r.escapePending = true;
            return FrameCodec::NoByte;
        default:
            // Any byte after an escape is taken minus the offset, stuffed by the sender or
            // not.
            *out = r.escapePending ? static_cast<std::uint8_t>(b - FrameCodec::kEscapeOffset) : b;
            r.escapePending = false;
            return FrameCodec::DataByte;
    }
}

}  // namespace

FrameCodec::FrameCodec() : path(&Fastest()) {
    // Never destroyed: it holds nothing to free.
    static_assert(sizeof(codec::Receiver) <= sizeof rxFields &&
                  alignof(codec::Receiver) <= alignof(int) &&
                  std::is_trivially_destructible_v<codec::Receiver>);
    new (rxFields) codec::Receiver{};
}

FrameCodec::FrameCodec(CpuPath wanted) : FrameCodec() {
    if (const Path* p = Runnable(wanted)) path = p;
}

codec::Receiver& FrameCodec::Rx() {
    return *std::launder(reinterpret_cast<codec::Receiver*>(rxFields));
}

const codec::Receiver& FrameCodec::Rx() const {
    return *std::launder(reinterpret_cast<const codec::Receiver*>(rxFields));
}

FrameCodec::RxState FrameCodec::GetRxState() const { return static_cast<RxState>(Rx().state); }
bool FrameCodec::IsEscapePending() const { return Rx().escapePending; }
int FrameCodec::RxCount() const { return Rx().count; }
int FrameCodec::OverflowCount() const { return Rx().overflows; }
int FrameCodec::RestartCount() const { return Rx().restarts; }

void FrameCodec::ResetReceiver() {
    codec::Receiver& rx = Rx();
    rx.state = Hunting;
    rx.start = 0;
    rx.count = 0;
}

const std::uint8_t* FrameCodec::Encode(const std::uint8_t* data, int len, int& out_size) {
    if (!IsFramingEnabled()) {
        out_size = len;
        return data;
    }
    if (len < 0 || len > kMaxPayload) return nullptr;
    static_assert(kStoreSlack >= codec::kStoreSlack &&
                  sizeof txBuf >= kFrameLead + kMaxFrame + kStoreSlack);
    // The path writes the frame and its size: nothing is left to do after the call, so that a
    // short message pays for one call's entry and return only.
    return path->frame(data, len, txBuf + kFrameLead, out_size);
}

int FrameCodec::EncodeByte(std::uint8_t b, std::uint8_t* out) const {
    if (!IsFramingEnabled() || codec::NeedsStuffing(b) == 0) {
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
    codec::Receiver& rx = Rx();
    const DecodeResult result = ReceiveByte(rx, b, out);
    if (rx.state == Hunting) rx.start = 0;
    return result;
}

int FrameCodec::Decode(const std::uint8_t* data, int& index, int len, Message* out, int most) {
    if (!IsFramingEnabled()) {
        if (index == len || most <= 0) return 0;
        out[0] = {data, len};
        index = len;
        return 1;
    }
    if (index < 0 || index >= len || most <= 0) return 0;
    static_assert(sizeof rxBuf >= kMaxPayload + kArenaInput + codec::kStoreSlack);
    return path->decode(Rx(), rxBuf, data, index, len, out, most);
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
    return path->decodeOne(Rx(), rxBuf, data, index, len, out_size);
}

}  // namespace tcplink
