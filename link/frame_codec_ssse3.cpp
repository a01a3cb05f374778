// FrameCodec's SSSE3 path: 16-byte blocks whose bytes move through byte shuffles (pshufb) and the
// tables of frame_codec_engine.h, 8 at a time. Built with -mssse3 where the compiler takes it;
// FrameCodec runs it only on a CPU that has SSSE3.
#include "link/frame_codec_paths.h"

#if defined(__SSSE3__)

#include "link/frame_codec_engine.h"

namespace tcplink::codec {
namespace {

struct Ssse3Kernel : Sse2Blocks {
    // Without popcnt, which some SSSE3 CPUs lack: the table's counts of a block's 16 bits.
    static int Pop(std::uint32_t m) {
        return kTables.count[m & 0xFF] + kTables.count[m >> 8 & 0xFF];
    }
    static int Ctz(std::uint32_t m) { return __builtin_ctz(m); }

    // One bit a byte to 0x00/0xFF bytes.
    static __m128i Bytes(std::uint32_t bits) {
        const __m128i spread =
            _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                             _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
        const __m128i weights = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm_cmpeq_epi8(_mm_and_si128(spread, weights), weights);
    }
    static void Unstuff(V v, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        const std::uint32_t dropped = m.control | m.escape;
        const std::uint32_t less = (m.escape << 1 | carry) & ~dropped & 0xFFFF;
        v = _mm_sub_epi8(v, _mm_and_si128(Bytes(less), Every(kOffset)));
        KeepLane(v, ~dropped & 0xFFFF, out);
    }
    // Each 8-byte group with a byte to stuff is expanded by one shuffle and one add.
    static std::uint8_t* StuffMarked(const std::uint8_t*, V v, std::uint32_t stuffed, int n,
                                     std::uint8_t* out) {
        return StuffLane(v, stuffed, Groups(n), out) - PastTheEnd(n);
    }
};

constexpr Path kSsse3 = MakePath<Ssse3Kernel>(FrameCodec::CpuPath::Ssse3, "SSSE3");

}  // namespace

const Path* Ssse3Path() { return &kSsse3; }

}  // namespace tcplink::codec

#else

const tcplink::codec::Path* tcplink::codec::Ssse3Path() { return nullptr; }

#endif
