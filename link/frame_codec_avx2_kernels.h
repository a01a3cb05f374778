// The AVX2 kernels of FrameCodec (frame_codec_engine.h): 32-byte blocks, scanned in one
// compare each; their bytes move through byte shuffles (vpshufb) and the engine's tables, 8 at
// a time. Included only by the sources built with their instructions (frame_codec_avx2.cpp,
// and frame_codec_avx512.cpp, whose kernel builds on them); like the engine, everything here
// has internal linkage.
#pragma once

#include <immintrin.h>

#include "link/frame_codec_engine.h"

namespace tcplink::codec {
namespace {

inline __m256i Every32(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }

struct Avx2Kernel {
    static constexpr int kBlock = 32;
    using V = __m256i;
    struct Marks {
        std::uint32_t control, escape, start;
    };

    static int Pop(std::uint32_t m) { return __builtin_popcount(m); }
    static int Pop64(std::uint64_t m) { return __builtin_popcountll(m); }
    static int Ctz(std::uint32_t m) { return __builtin_ctz(m); }

#if defined(__x86_64__)
    // Bit k set where an odd number of the bits 0..k of `m` are: the low half of the carry-less
    // product of `m` and all ones, one instruction for a ladder of shifts and XORs.
    static std::uint64_t PrefixParity(std::uint64_t m) {
        const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(m)),
                                                     _mm_set1_epi8(-1), 0);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    }
    static std::uint32_t PrefixParity(std::uint32_t m) {
        return static_cast<std::uint32_t>(PrefixParity(std::uint64_t{m}));
    }
#endif
    static V Load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(V v, std::uint8_t* out) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
    static V LoadTail(const std::uint8_t* p, int n) {
        if (n < 16) return _mm256_zextsi128_si256(Sse2Blocks::LoadTail(p, n));
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(first),
                                       Sse2Blocks::LoadTail(p + 16, n - 16), 1);
    }
    static Marks Mark(V v) {
        const __m256i start = _mm256_cmpeq_epi8(v, Every32(kStart));
        const __m256i control = _mm256_or_si256(start, _mm256_cmpeq_epi8(v, Every32(kEnd)));
        return {static_cast<std::uint32_t>(_mm256_movemask_epi8(control)),
                static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Every32(kEscape)))),
                static_cast<std::uint32_t>(_mm256_movemask_epi8(start))};
    }
    // The marks of two blocks, `v` in the low 32 bits.
    struct PairMarks {
        std::uint64_t control, escape, start;
    };
    static PairMarks MarkPair(V v, V w) {
        const Marks a = Mark(v);
        const Marks b = Mark(w);
        const auto join = [](std::uint32_t low, std::uint32_t high) {
            return low | static_cast<std::uint64_t>(high) << 32;
        };
        return {join(a.control, b.control), join(a.escape, b.escape), join(a.start, b.start)};
    }
    // One bit a byte to 0x00/0xFF bytes.
    static __m256i Bytes(std::uint32_t bits) {
        const __m256i spread =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                                _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        const __m256i weights = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, weights), weights);
    }
    // The block's bytes less those `dropped` marks (escapes, and maybe control bytes), each byte
    // after an escape (`carry`: before the block) less the offset unless it is one of them.
    static void Keep(V v, std::uint32_t control, std::uint32_t escape, std::uint32_t carry,
                     std::uint32_t dropped, std::uint8_t* out) {
        const std::uint32_t less = (escape << 1 | carry) & ~(control | escape);
        v = _mm256_sub_epi8(v, _mm256_and_si256(Bytes(less), Every32(kOffset)));
        const std::uint32_t keep = ~dropped;
        out = KeepLane(_mm256_castsi256_si128(v), keep & 0xFFFF, out);
        KeepLane(_mm256_extracti128_si256(v, 1), keep >> 16, out);
    }
    static void Unstuff(V v, const Marks& m, std::uint32_t carry, std::uint8_t* out) {
        Keep(v, m.control, m.escape, carry, m.control | m.escape, out);
    }
    // A block whose every byte travels stuffed: an escape before each byte plus the offset.
    // The unpacks interleave within each 16-byte lane; the permutes put the lanes in order.
    static std::uint8_t* StuffEvery(V v, std::uint8_t* out) {
        const __m256i stuffed = _mm256_add_epi8(v, Every32(kOffset));
        const __m256i low = _mm256_unpacklo_epi8(Every32(kEscape), stuffed);
        const __m256i high = _mm256_unpackhi_epi8(Every32(kEscape), stuffed);
        Store(_mm256_permute2x128_si256(low, high, 0x20), out);
        Store(_mm256_permute2x128_si256(low, high, 0x31), out + 32);
        return out + 64;
    }
    // Each 8-byte group with a byte to stuff is expanded by one shuffle and one add.
    static std::uint8_t* StuffMarked(const std::uint8_t*, V v, std::uint32_t stuffed, int n,
                                     std::uint8_t* out) {
        const int groups = Groups(n);
        out = StuffLane(_mm256_castsi256_si128(v), stuffed & 0xFFFF, groups < 2 ? groups : 2, out);
        if (groups > 2)
            out = StuffLane(_mm256_extracti128_si256(v, 1), stuffed >> 16, groups - 2, out);
        return out - PastTheEnd(n);
    }
};

#if defined(__x86_64__)
// AVX2 whose blocks with escapes keep their control bytes: each mark's bits with the escapes'
// bits taken out are then the bytes' places in the arena, one pext each.
struct Avx2Bmi2Kernel : Avx2Kernel {
    static std::uint32_t Compact(std::uint32_t bits, std::uint32_t keep) {
        return _pext_u32(bits, keep);
    }
    static std::uint64_t Compact(std::uint64_t bits, std::uint64_t keep) {
        return _pext_u64(bits, keep);
    }
    static void UnstuffKeepingControls(V v, std::uint32_t control, std::uint32_t escape,
                                       std::uint32_t carry, std::uint8_t* out) {
        Keep(v, control, escape, carry, escape, out);
    }
};

#endif

}  // namespace
}  // namespace tcplink::codec
