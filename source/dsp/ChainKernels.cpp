#include "ChainKernels.h"

#include "Exactness.h"
#include "Simd.h"

#include <cmath>
#include <type_traits>

namespace DSP::ChainKernels
{
namespace
{
// Four lanes: SSE2 where the build has it, plain floats elsewhere.
namespace four
{
using Lanes = Simd::Float4;
using Beyond = Simd::BeyondLimit;
#include "ChainKernelLoops.h"
} // namespace four
} // namespace

#if QUILLANTHORPE_SIMD_X86
// Eight lanes: compiled for AVX2 whatever the build's target, run only
// where the CPU has it (Simd::level()). GCC compiles a region for a target
// with its target pragma, clang (the sanitizer builds) with an attribute
// applied to every function in the region.
 #if defined(__clang__)
  #pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target("avx2")
 #endif
// (GCC's pragma does not reach friend functions defined in a class: they
// name the target themselves.)
 #define QUILLANTHORPE_EIGHT __attribute__ ((target ("avx2")))
namespace
{
namespace eight
{
struct Lanes
{
    static constexpr int size = 8;
    __m256 v;

    static Lanes load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    static Lanes broadcast (float x) noexcept { return { _mm256_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }

    // p[1], p[5], ..., p[29]: the second sample of each group of four. Within
    // each half the shuffles give p[1], p[9], p[17], p[25] (low) and p[5],
    // p[13], p[21], p[29] (high); the permutation puts them in order.
    static Lanes secondOfFours (const float* p) noexcept
    {
        const auto ab = _mm256_shuffle_ps (_mm256_loadu_ps (p), _mm256_loadu_ps (p + 8), _MM_SHUFFLE (1, 1, 1, 1));
        const auto cd =
            _mm256_shuffle_ps (_mm256_loadu_ps (p + 16), _mm256_loadu_ps (p + 24), _MM_SHUFFLE (1, 1, 1, 1));
        const auto halves = _mm256_shuffle_ps (ab, cd, _MM_SHUFFLE (2, 0, 2, 0));
        return { _mm256_permutevar8x32_ps (halves, _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7)) };
    }

    friend QUILLANTHORPE_EIGHT Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_EIGHT Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_EIGHT Lanes largerOf (Lanes a, Lanes b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_EIGHT Lanes magnitudeOf (Lanes x) noexcept
    {
        return { _mm256_and_ps (x.v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))) };
    }
};

class Beyond
{
public:
    explicit Beyond (std::int32_t limitBits) noexcept : limit (_mm256_set1_epi32 (limitBits)) {}

    void checkMagnitude (Lanes magnitude) noexcept
    {
        beyond = _mm256_or_si256 (beyond, _mm256_cmpgt_epi32 (_mm256_castps_si256 (magnitude.v), limit));
    }

    bool any() const noexcept { return ! _mm256_testz_si256 (beyond, beyond); }

private:
    __m256i limit;
    __m256i beyond = _mm256_setzero_si256();
};

 #include "ChainKernelLoops.h"
} // namespace eight
} // namespace
 #if defined(__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

 #if defined(__x86_64__)
  #if defined(__clang__)
   #pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))), apply_to = function)
  #else
   #pragma GCC push_options
   #pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw")
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #endif
  #define QUILLANTHORPE_SIXTEEN __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw")))
// Sixteen lanes: AVX-512 F, VL, DQ and BW, 64-bit builds only. (GCC 12's own
// AVX-512 intrinsics start some vectors from an undefined value, __Y = __Y,
// which its -Wmaybe-uninitialized takes for a fault once they are inlined
// here: the warning is off in this part.)
namespace
{
namespace sixteen
{
struct Lanes
{
    static constexpr int size = 16;
    __m512 v;

    static Lanes load (const float* p) noexcept { return { _mm512_loadu_ps (p) }; }
    static Lanes broadcast (float x) noexcept { return { _mm512_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm512_storeu_ps (p, v); }

    // p[1], p[5], ..., p[61]: eight from each pair of vectors, then the two
    // lower halves side by side.
    static Lanes secondOfFours (const float* p) noexcept
    {
        const auto pick = _mm512_setr_epi32 (1, 5, 9, 13, 17, 21, 25, 29, 1, 5, 9, 13, 17, 21, 25, 29);
        const auto ab = _mm512_permutex2var_ps (_mm512_loadu_ps (p), pick, _mm512_loadu_ps (p + 16));
        const auto cd = _mm512_permutex2var_ps (_mm512_loadu_ps (p + 32), pick, _mm512_loadu_ps (p + 48));
        return { _mm512_shuffle_f32x4 (ab, cd, _MM_SHUFFLE (1, 0, 1, 0)) };
    }

    friend QUILLANTHORPE_SIXTEEN Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_SIXTEEN Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_SIXTEEN Lanes largerOf (Lanes a, Lanes b) noexcept { return { _mm512_max_ps (a.v, b.v) }; }
    friend QUILLANTHORPE_SIXTEEN Lanes magnitudeOf (Lanes x) noexcept
    {
        return { _mm512_and_ps (x.v, _mm512_castsi512_ps (_mm512_set1_epi32 (0x7fffffff))) };
    }
};

class Beyond
{
public:
    explicit Beyond (std::int32_t limitBits) noexcept : limit (_mm512_set1_epi32 (limitBits)) {}

    void checkMagnitude (Lanes magnitude) noexcept
    {
        beyond = (__mmask16) (beyond | _mm512_cmpgt_epi32_mask (_mm512_castps_si512 (magnitude.v), limit));
    }

    bool any() const noexcept { return beyond != 0; }

private:
    __m512i limit;
    __mmask16 beyond = 0;
};

  #include "ChainKernelLoops.h"
} // namespace sixteen
} // namespace
  #if defined(__clang__)
   #pragma clang attribute pop
  #else
   #pragma GCC diagnostic pop
   #pragma GCC pop_options
  #endif
 #endif
#endif

namespace
{
enum class Width
{
    four,
    eight,
    sixteen
};

Width widest() noexcept
{
#if QUILLANTHORPE_SIMD_X86
 #if defined(__x86_64__)
    if (Simd::level() >= Simd::Level::avx512)
        return Width::sixteen;
 #endif

    if (Simd::level() >= Simd::Level::avx2)
        return Width::eight;
#endif

    return Width::four;
}
} // namespace

// Each call goes to the widest copy the CPU allows.
#if QUILLANTHORPE_SIMD_X86 && defined(__x86_64__)
 #define QUILLANTHORPE_CHAIN_KERNEL(call)                                                                              \
  switch (widest())                                                                                                    \
  {                                                                                                                    \
   case Width::sixteen: return sixteen::call;                                                                          \
   case Width::eight: return eight::call;                                                                              \
   case Width::four: break;                                                                                            \
  }                                                                                                                    \
  return four::call;
#elif QUILLANTHORPE_SIMD_X86
 #define QUILLANTHORPE_CHAIN_KERNEL(call)                                                                              \
  if (widest() == Width::eight)                                                                                        \
   return eight::call;                                                                                                 \
  return four::call;
#else
 #define QUILLANTHORPE_CHAIN_KERNEL(call)                                                                              \
  (void) widest;                                                                                                       \
  return four::call;
#endif

float trimAndKey (float* w, float* keys, int length, float inputGain, bool firstChannel, bool* beyond) noexcept
{
    QUILLANTHORPE_CHAIN_KERNEL (trimAndKey (w, keys, length, inputGain, firstChannel, beyond))
}

float mixOne (const Gains& gains, float w, float gain) noexcept { return four::mixOne (gains, w, gain); }

void mixEverySample (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept
{
    QUILLANTHORPE_CHAIN_KERNEL (mixEverySample (gains, w, gateGains, out, count))
}

void mixEveryFourth (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept
{
    QUILLANTHORPE_CHAIN_KERNEL (mixEveryFourth (gains, w, gateGains, out, count))
}

void secondOfFours (const float* in, float* out, int count) noexcept
{
    QUILLANTHORPE_CHAIN_KERNEL (secondOfFours (in, out, count))
}
} // namespace DSP::ChainKernels
