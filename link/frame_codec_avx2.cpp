// FrameCodec's AVX2 paths: 32-byte blocks, scanned in one compare each; their bytes move through
// byte shuffles (vpshufb) and the tables of frame_codec_engine.h, 8 at a time. AVX2+BMI2 also
// squeezes the marks of a block with escapes by BMI2's bit extract (pext). Built with -mavx2
// -mbmi -mbmi2 -mpopcnt -mpclmul where the compiler takes them; FrameCodec runs these paths
// only on a CPU that has all five, and AVX2+BMI2 only where the bit extract is fast.
#include "link/frame_codec_paths.h"

#if defined(__AVX2__) && defined(__BMI__) && defined(__BMI2__) && defined(__POPCNT__) && \
    defined(__PCLMUL__)

#include "link/frame_codec_avx2_kernels.h"

namespace tcplink::codec {
namespace {

constexpr Path kAvx2 = MakePath<Avx2Kernel>(FrameCodec::CpuPath::Avx2, "AVX2");

#if defined(__x86_64__)
constexpr Path kAvx2Bmi2 = MakePath<Avx2Bmi2Kernel>(FrameCodec::CpuPath::Avx2Bmi2, "AVX2+BMI2");
#endif

}  // namespace

const Path* Avx2Path() { return &kAvx2; }

const Path* Avx2Bmi2Path() {
#if defined(__x86_64__)
    return &kAvx2Bmi2;
#else
    return nullptr;
#endif
}

}  // namespace tcplink::codec

#else

const tcplink::codec::Path* tcplink::codec::Avx2Path() { return nullptr; }
const tcplink::codec::Path* tcplink::codec::Avx2Bmi2Path() { return nullptr; }

#endif
