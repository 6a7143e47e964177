#include "SoftClipKernels.h"

#include "Buffers.h"
#include "Simd.h"

// The vector loops evaluate the very operations of softClipSample, lane by
// lane in double precision, with its two tests as bit masks over the curve
// evaluated for every sample. The same comparisons in the same order pick the
// same value; for NaN both fail and the curve gives x's own NaN (no other NaN
// can meet it), so every result has softClipSample's bits.
namespace DSP::SoftClipKernels
{
void scalar (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = (float) Buffers::softClipSample ((double) samples[i]);
}

#if QUILLANTHORPE_SIMD_X86
namespace
{
 #if QUILLANTHORPE_SIMD_SSE2
void sse2Loop (float* samples, int count) noexcept
{
    const auto three = _mm_set1_pd (3.0);
    const auto minusThree = _mm_set1_pd (-3.0);
    const auto one = _mm_set1_pd (1.0);
    const auto minusOne = _mm_set1_pd (-1.0);
    const auto nine = _mm_set1_pd (9.0);
    const auto twentySeven = _mm_set1_pd (27.0);

    const auto select = [] (__m128d mask, __m128d ifTrue, __m128d ifFalse)
    {
        return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
    };

    int i = 0;

  #pragma GCC unroll 2
    for (; i + 2 <= count; i += 2)
    {
        const auto x =
            _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples + i))));
        const auto numerator = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (x, x), twentySeven), x);
        const auto denominator = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (x, nine), x), twentySeven);
        const auto curve = _mm_div_pd (numerator, denominator);
        const auto aboveMinus3 = select (_mm_cmplt_pd (x, minusThree), minusOne, curve);
        const auto result = select (_mm_cmpgt_pd (x, three), one, aboveMinus3);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (samples + i), _mm_castps_si128 (_mm_cvtpd_ps (result)));
    }

    scalar (samples + i, count - i);
}
 #endif

// Bit masks rather than blendv: GCC turns blendv over a comparison back into
// per-lane branches.
__attribute__ ((target ("avx"), always_inline)) inline __m256d select (__m256d mask, __m256d ifTrue, __m256d ifFalse)
{
    return _mm256_or_pd (_mm256_and_pd (mask, ifTrue), _mm256_andnot_pd (mask, ifFalse));
}

// Compiled for AVX whatever the build's target; called only after the CPU
// check in avx().
__attribute__ ((target ("avx"))) void avxLoop (float* samples, int count) noexcept
{
    const auto three = _mm256_set1_pd (3.0);
    const auto minusThree = _mm256_set1_pd (-3.0);
    const auto one = _mm256_set1_pd (1.0);
    const auto minusOne = _mm256_set1_pd (-1.0);
    const auto nine = _mm256_set1_pd (9.0);
    const auto twentySeven = _mm256_set1_pd (27.0);
    const auto tinyBits = _mm_set1_epi32 ((127 - 27) << 23); // the bits of 2^-27

    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto in = _mm_loadu_ps (samples + i);

        // Four samples below 2^-27 in magnitude come out as they are: x^2 and
        // 9x^2 then lie below half a unit in the last place of 27, so both
        // sums round to 27 exactly, 27x is exact in double, and 27x / 27 is x.
        // The gate's closing tails and silent stretches are all such samples.
        const auto magnitudeBits = _mm_and_si128 (_mm_castps_si128 (in), _mm_set1_epi32 (0x7fffffff));

        if (_mm_movemask_epi8 (_mm_cmplt_epi32 (magnitudeBits, tinyBits)) == 0xffff)
            continue;

        const auto x = _mm256_cvtps_pd (in);
        const auto numerator = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (x, x), twentySeven), x);
        const auto denominator = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (x, nine), x), twentySeven);
        const auto curve = _mm256_div_pd (numerator, denominator);
        const auto aboveMinus3 = select (_mm256_cmp_pd (x, minusThree, _CMP_LT_OS), minusOne, curve);
        const auto result = select (_mm256_cmp_pd (x, three, _CMP_GT_OS), one, aboveMinus3);
        _mm_storeu_ps (samples + i, _mm256_cvtpd_ps (result));
    }

    scalar (samples + i, count - i);
}

 #if defined(__x86_64__)
  #if ! defined(__clang__)
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #endif
// (GCC 12's AVX-512 intrinsics start some vectors from an undefined value,
// which its -Wmaybe-uninitialized takes for a fault once inlined here.)

// Eight samples per instruction (AVX-512, double precision), with the AVX
// loop's shortcut for eight tiny samples; the selections are mask blends.
__attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw"))) void avx512Loop (float* samples, int count) noexcept
{
    const auto three = _mm512_set1_pd (3.0);
    const auto minusThree = _mm512_set1_pd (-3.0);
    const auto one = _mm512_set1_pd (1.0);
    const auto minusOne = _mm512_set1_pd (-1.0);
    const auto nine = _mm512_set1_pd (9.0);
    const auto twentySeven = _mm512_set1_pd (27.0);
    const auto tinyBits = _mm256_set1_epi32 ((127 - 27) << 23);

    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const auto in = _mm256_loadu_ps (samples + i);
        const auto magnitudeBits = _mm256_and_si256 (_mm256_castps_si256 (in), _mm256_set1_epi32 (0x7fffffff));

        if (_mm256_cmpgt_epi32_mask (tinyBits, magnitudeBits) == 0xff)
            continue;

        const auto x = _mm512_cvtps_pd (in);
        const auto numerator = _mm512_mul_pd (_mm512_add_pd (_mm512_mul_pd (x, x), twentySeven), x);
        const auto denominator = _mm512_add_pd (_mm512_mul_pd (_mm512_mul_pd (x, nine), x), twentySeven);
        const auto curve = _mm512_div_pd (numerator, denominator);
        const auto aboveMinus3 = _mm512_mask_blend_pd (_mm512_cmp_pd_mask (x, minusThree, _CMP_LT_OS), curve, minusOne);
        const auto result = _mm512_mask_blend_pd (_mm512_cmp_pd_mask (x, three, _CMP_GT_OS), aboveMinus3, one);
        _mm256_storeu_ps (samples + i, _mm512_cvtpd_ps (result));
    }

    avxLoop (samples + i, count - i);
}
  #if ! defined(__clang__)
   #pragma GCC diagnostic pop
  #endif
 #endif
} // namespace

Kernel sse2() noexcept
{
 #if QUILLANTHORPE_SIMD_SSE2
    return Simd::level() >= Simd::Level::sse2 ? sse2Loop : nullptr;
 #else
    return nullptr;
 #endif
}

Kernel avx() noexcept { return Simd::level() >= Simd::Level::avx ? avxLoop : nullptr; }

Kernel avx512() noexcept
{
 #if defined(__x86_64__)
    return Simd::level() >= Simd::Level::avx512 ? avx512Loop : nullptr;
 #else
    return nullptr;
 #endif
}
#else
Kernel sse2() noexcept { return nullptr; }
Kernel avx() noexcept { return nullptr; }
Kernel avx512() noexcept { return nullptr; }
#endif

Kernel best() noexcept
{
    if (auto k = avx512())
        return k;

    if (auto k = avx())
        return k;

    if (auto k = sse2())
        return k;

    return scalar;
}
} // namespace DSP::SoftClipKernels
