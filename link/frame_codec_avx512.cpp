// FrameCodec's AVX-512 path: the AVX2+BMI2 path's 32-byte blocks and loops, with AVX-512's byte
// masks and VBMI2's byte compress and expand where that path shuffles 8 bytes at a time through
// tables. A compare gives a block's mask at once (no movemask), a tail is one masked load, and
//   unstuffing  the bytes to keep, the ones after an escape lowered by a masked subtract, are
//               packed down by one compress (vpcompressb) and stored whole;
//   stuffing    the block's bytes, the stuffed ones raised by the offset, are spread by one
//               expand (vpexpandb) to their places in the frame, and the places left between
//               them are filled with the escape byte by one blend.
// Built with AVX-512 F, BW, VL and VBMI2 (and the AVX2 path's flags) where the compiler takes
// them; FrameCodec runs it only on a CPU that has them all and a fast bit extract.
#include "link/frame_codec_paths.h"

#if defined(__AVX2__) && defined(__BMI__) && defined(__BMI2__) && defined(__POPCNT__) && \
    defined(__PCLMUL__) && defined(__AVX512BW__) && defined(__AVX512VL__) &&             \
    defined(__AVX512VBMI2__) && defined(__x86_64__)

#include "link/frame_codec_avx2_kernels.h"

namespace tcplink::codec {
namespace {

// The block in the low half of a 64-byte register; the upper half is undefined. (GCC 12's
// 256-bit insert and zero extension pass an undefined register on, and warn of it.)
inline __m512i Widen(__m256i v) { return _mm512_castsi256_si512(v); }

struct Avx512Kernel : Avx2Bmi2Kernel {
    // StuffMarked below is one expand and one blend whatever the block holds, Keep one
    // compress.
    static constexpr bool kStuffsBranchFree = true;
    static constexpr bool kUnstuffsBranchFree = true;
    // The first `n` bytes at `p` (fewer than a block), zeros behind them: the masked load reads
    // no byte past them, so it can fault on none.
    static V LoadTail(const std::uint8_t* p, int n) {
        return _mm256_maskz_loadu_epi8(static_cast<__mmask32>((1u << n) - 1), p);
    }
    static Marks Mark(V v) {
        const __mmask32 start = _mm256_cmpeq_epi8_mask(v, Every32(kStart));
        const __mmask32 control = start | _mm256_cmpeq_epi8_mask(v, Every32(kEnd));
        return {control, _mm256_cmpeq_epi8_mask(v, Every32(kEscape)), start};
    }
    // Two blocks as one 64-byte register (`w` copied over the upper half): three compares for
    // both.
    static PairMarks MarkPair(V v, V w) {
        const __m512i both = _mm512_mask_broadcast_i64x4(Widen(v), 0xF0, w);
        const __mmask64 start = _mm512_cmpeq_epi8_mask(both, _mm512_set1_epi8(kStart));
        const __mmask64 control = start | _mm512_cmpeq_epi8_mask(both, _mm512_set1_epi8(kEnd));
        return {control, _mm512_cmpeq_epi8_mask(both, _mm512_set1_epi8(kEscape)), start};
    }
    // Whether any of the `n` bytes at `p` is an escape: 64 at a time, the last ones by a masked
    // load.
    static bool AnyEscape(const std::uint8_t* p, int n) {
        const __m512i escape = _mm512_set1_epi8(kEscape);
        __mmask64 any = 0;
        int k = 0;
        for (; n - k >= 64; k += 64)
            any |= _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + k), escape);
        if (k < n) {
            const __mmask64 tail = _bzhi_u64(~0ull, static_cast<unsigned>(n - k));
            any |= _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(tail, p + k), escape);
        }
        return any != 0;
    }
    // As Avx2Kernel::Keep: the block less the `dropped` bytes, each byte after an escape less
    // the offset unless it is a control byte or an escape itself.
    static void Keep(V v, std::uint32_t control, std::uint32_t escape, std::uint32_t carry,
                     std::uint32_t dropped, std::uint8_t* out) {
        const std::uint32_t less = (escape << 1 | carry) & ~(control | escape);
        v = _mm256_mask_sub_epi8(v, less, v, Every32(kOffset));
        // The compress into a register and a plain store: compress straight to memory is
        // microcoded on some CPUs.
        Store(_mm256_maskz_compress_epi8(~dropped, v), out);
    }
    static void Unstuff(V v, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        Keep(v, m.control, m.escape, carry, m.control | m.escape, out);
    }
    static void UnstuffKeepingControls(V v, std::uint32_t control, std::uint32_t escape,
                                       std::uint32_t carry, std::uint8_t* out) {
        Keep(v, control, escape, carry, escape, out);
    }
    // Each byte takes one place in the frame, a stuffed one two (its escape, then itself plus
    // the offset). `places` has a bit for each place of the frame's next 64 bytes, set for a
    // block's byte and clear for an escape: the bits of `stuffed` spread to every other bit
    // with a 1 above each, then the pattern 1010... taken at those bits.
    //   stuffed 0b010 (bytes a, b, c)  ->  places 0b1011: a, escape, b + offset, c
    static std::uint8_t* StuffMarked(const std::uint8_t*, V v, std::uint32_t stuffed, int n,
                                     std::uint8_t* out) {
        constexpr std::uint64_t kEven = 0x5555555555555555ull;
        constexpr std::uint64_t kOdd = ~kEven;
        const std::uint64_t places = _pext_u64(kOdd, _pdep_u64(stuffed, kEven) | kOdd);
        const __m256i raised = _mm256_mask_add_epi8(v, stuffed, v, Every32(kOffset));
        // `places` has 32 bits set: the expand reads the lower half only.
        const __m512i spread = _mm512_maskz_expand_epi8(places, Widen(raised));
        _mm512_storeu_si512(out, _mm512_mask_blend_epi8(places, _mm512_set1_epi8(kEscape), spread));
        return out + n + Pop(stuffed);
    }
};

constexpr Path kAvx512 = MakePath<Avx512Kernel>(FrameCodec::CpuPath::Avx512, "AVX-512");

}  // namespace

const Path* Avx512Path() { return &kAvx512; }

}  // namespace tcplink::codec

#else

const tcplink::codec::Path* tcplink::codec::Avx512Path() { return nullptr; }

#endif
