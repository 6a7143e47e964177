#include "InterpolatorKernels.h"

#include "Exactness.h"
#include "Simd.h"

namespace DSP::InterpolatorKernels
{
#if QUILLANTHORPE_SIMD_X86
namespace
{
 #define QUILLANTHORPE_AVX __attribute__ ((target ("avx"), always_inline)) inline

// The curve's terms, operation for operation as CatmullRomInterpolator's
// Terms computes them, eight curves at once.
struct Terms8
{
    __m256 y1, a, b, c;
};

QUILLANTHORPE_AVX Terms8 terms (__m256 y0, __m256 y1, __m256 y2, __m256 y3)
{
    const auto half = _mm256_set1_ps (0.5f);
    const auto halfY0 = _mm256_mul_ps (half, y0);
    const auto halfY3 = _mm256_mul_ps (half, y3);
    Terms8 t;
    t.y1 = y1;
    t.a = _mm256_sub_ps (_mm256_mul_ps (half, y2), halfY0);
    t.b = _mm256_sub_ps (_mm256_add_ps (y0, _mm256_mul_ps (_mm256_set1_ps (2.0f), y2)),
                         _mm256_add_ps (halfY3, _mm256_mul_ps (_mm256_set1_ps (2.5f), y1)));
    t.c = _mm256_sub_ps (_mm256_add_ps (halfY3, _mm256_mul_ps (_mm256_set1_ps (1.5f), y1)),
                         _mm256_add_ps (halfY0, _mm256_mul_ps (_mm256_set1_ps (1.5f), y2)));
    return t;
}

// y1 + offset * (a + (offset * (b + (offset * c))))
QUILLANTHORPE_AVX __m256 at (const Terms8& t, float offset)
{
    const auto o = _mm256_set1_ps (offset);
    return _mm256_add_ps (
        t.y1, _mm256_mul_ps (o, _mm256_add_ps (t.a, _mm256_mul_ps (o, _mm256_add_ps (t.b, _mm256_mul_ps (o, t.c))))));
}

// Within each 128-bit half, rows become columns (as _MM_TRANSPOSE4_PS does).
QUILLANTHORPE_AVX void transposeHalves (__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const auto t0 = _mm256_unpacklo_ps (r0, r1);
    const auto t1 = _mm256_unpackhi_ps (r0, r1);
    const auto t2 = _mm256_unpacklo_ps (r2, r3);
    const auto t3 = _mm256_unpackhi_ps (r2, r3);
    r0 = _mm256_shuffle_ps (t0, t2, 0x44);
    r1 = _mm256_shuffle_ps (t0, t2, 0xee);
    r2 = _mm256_shuffle_ps (t1, t3, 0x44);
    r3 = _mm256_shuffle_ps (t1, t3, 0xee);
}

__attribute__ ((target ("avx"))) int upByFourAvx (const float* in, float* out, int g, int groups) noexcept
{
    for (; g + 8 <= groups; g += 8)
    {
        const auto t = terms (_mm256_loadu_ps (in + g - 3), _mm256_loadu_ps (in + g - 2), _mm256_loadu_ps (in + g - 1),
                              _mm256_loadu_ps (in + g));
        auto o0 = at (t, 0.0f);
        auto o1 = at (t, 0.25f);
        auto o2 = at (t, 0.5f);
        auto o3 = at (t, 0.75f);

        // Lane k of oj is output j of group g + k. After the transpose the
        // low halves hold groups g .. g + 3, the high halves g + 4 .. g + 7.
        transposeHalves (o0, o1, o2, o3);
        _mm256_storeu_ps (out + 4 * g, _mm256_permute2f128_ps (o0, o1, 0x20));
        _mm256_storeu_ps (out + 4 * g + 8, _mm256_permute2f128_ps (o2, o3, 0x20));
        _mm256_storeu_ps (out + 4 * g + 16, _mm256_permute2f128_ps (o0, o1, 0x31));
        _mm256_storeu_ps (out + 4 * g + 24, _mm256_permute2f128_ps (o2, o3, 0x31));
    }

    return g;
}

__attribute__ ((target ("avx"))) int downByFourAvx (const float* in, float* out, int i, int count, bool* tame) noexcept
{
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto limit = _mm256_set1_ps (tameLimit);
    auto within = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));

    for (; i + 8 <= count; i += 8)
    {
        // Rows of four inputs, one per output: a holds rows 0 and 1, b rows
        // 2 and 3, c rows 4 and 5, d rows 6 and 7.
        const auto a = _mm256_loadu_ps (in + 4 * i);
        const auto b = _mm256_loadu_ps (in + 4 * i + 8);
        const auto c = _mm256_loadu_ps (in + 4 * i + 16);
        const auto d = _mm256_loadu_ps (in + 4 * i + 24);

        // |x| <= limit is false for NaN.
        within = _mm256_and_ps (within, _mm256_cmp_ps (_mm256_and_ps (a, magnitude), limit, _CMP_LE_OQ));
        within = _mm256_and_ps (within, _mm256_cmp_ps (_mm256_and_ps (b, magnitude), limit, _CMP_LE_OQ));
        within = _mm256_and_ps (within, _mm256_cmp_ps (_mm256_and_ps (c, magnitude), limit, _CMP_LE_OQ));
        within = _mm256_and_ps (within, _mm256_cmp_ps (_mm256_and_ps (d, magnitude), limit, _CMP_LE_OQ));

        // Rows 0 and 4, 1 and 5, 2 and 6, 3 and 7 side by side; the
        // transpose then gives each curve point for outputs 0-3 (low half)
        // and 4-7 (high half).
        auto y0 = _mm256_permute2f128_ps (a, c, 0x20);
        auto y1 = _mm256_permute2f128_ps (a, c, 0x31);
        auto y2 = _mm256_permute2f128_ps (b, d, 0x20);
        auto y3 = _mm256_permute2f128_ps (b, d, 0x31);
        transposeHalves (y0, y1, y2, y3);
        _mm256_storeu_ps (out + i, at (terms (y0, y1, y2, y3), 0.0f));
    }

    if (_mm256_movemask_ps (within) != 0xff)
        *tame = false;

    return i;
}

 #if defined(__x86_64__)
  #if ! defined(__clang__)
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #endif
    // (GCC 12's AVX-512 intrinsics start some vectors from an undefined value,
    // which its -Wmaybe-uninitialized takes for a fault once inlined here.)
  #define QUILLANTHORPE_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw"), always_inline)) inline

struct Terms16
{
    __m512 y1, a, b, c;
};

QUILLANTHORPE_AVX512 Terms16 terms (__m512 y0, __m512 y1, __m512 y2, __m512 y3)
{
    const auto half = _mm512_set1_ps (0.5f);
    const auto halfY0 = _mm512_mul_ps (half, y0);
    const auto halfY3 = _mm512_mul_ps (half, y3);
    Terms16 t;
    t.y1 = y1;
    t.a = _mm512_sub_ps (_mm512_mul_ps (half, y2), halfY0);
    t.b = _mm512_sub_ps (_mm512_add_ps (y0, _mm512_mul_ps (_mm512_set1_ps (2.0f), y2)),
                         _mm512_add_ps (halfY3, _mm512_mul_ps (_mm512_set1_ps (2.5f), y1)));
    t.c = _mm512_sub_ps (_mm512_add_ps (halfY3, _mm512_mul_ps (_mm512_set1_ps (1.5f), y1)),
                         _mm512_add_ps (halfY0, _mm512_mul_ps (_mm512_set1_ps (1.5f), y2)));
    return t;
}

QUILLANTHORPE_AVX512 __m512 at (const Terms16& t, float offset)
{
    const auto o = _mm512_set1_ps (offset);
    return _mm512_add_ps (
        t.y1, _mm512_mul_ps (o, _mm512_add_ps (t.a, _mm512_mul_ps (o, _mm512_add_ps (t.b, _mm512_mul_ps (o, t.c))))));
}

// Sixteen groups at a time, then the AVX loop. Lane L of oj is output j of
// group g + L; the unpacks and shuffles within each 128-bit lane give, in
// lane M of Gj, the four outputs of group g + 4M + j, and the 128-bit
// shuffles put the groups in order.
__attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw"))) int upByFourAvx512 (const float* in, float* out, int g,
                                                                                    int groups) noexcept
{
    for (; g + 16 <= groups; g += 16)
    {
        const auto t = terms (_mm512_loadu_ps (in + g - 3), _mm512_loadu_ps (in + g - 2), _mm512_loadu_ps (in + g - 1),
                              _mm512_loadu_ps (in + g));
        const auto o0 = at (t, 0.0f);
        const auto o1 = at (t, 0.25f);
        const auto o2 = at (t, 0.5f);
        const auto o3 = at (t, 0.75f);

        const auto p = _mm512_unpacklo_ps (o0, o1);
        const auto q = _mm512_unpackhi_ps (o0, o1);
        const auto r = _mm512_unpacklo_ps (o2, o3);
        const auto u = _mm512_unpackhi_ps (o2, o3);
        const auto g0 = _mm512_shuffle_ps (p, r, 0x44);
        const auto g1 = _mm512_shuffle_ps (p, r, 0xee);
        const auto g2 = _mm512_shuffle_ps (q, u, 0x44);
        const auto g3 = _mm512_shuffle_ps (q, u, 0xee);
        const auto low01 = _mm512_shuffle_f32x4 (g0, g1, _MM_SHUFFLE (1, 0, 1, 0));
        const auto low23 = _mm512_shuffle_f32x4 (g2, g3, _MM_SHUFFLE (1, 0, 1, 0));
        const auto high01 = _mm512_shuffle_f32x4 (g0, g1, _MM_SHUFFLE (3, 2, 3, 2));
        const auto high23 = _mm512_shuffle_f32x4 (g2, g3, _MM_SHUFFLE (3, 2, 3, 2));
        _mm512_storeu_ps (out + 4 * g, _mm512_shuffle_f32x4 (low01, low23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm512_storeu_ps (out + 4 * g + 16, _mm512_shuffle_f32x4 (low01, low23, _MM_SHUFFLE (3, 1, 3, 1)));
        _mm512_storeu_ps (out + 4 * g + 32, _mm512_shuffle_f32x4 (high01, high23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm512_storeu_ps (out + 4 * g + 48, _mm512_shuffle_f32x4 (high01, high23, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    return upByFourAvx (in, out, g, groups);
}
  #if ! defined(__clang__)
   #pragma GCC diagnostic pop
  #endif
 #endif
} // namespace

UpByFour upByFour() noexcept
{
 #if defined(__x86_64__)
    if (Simd::level() >= Simd::Level::avx512)
        return upByFourAvx512;
 #endif

    return Simd::level() >= Simd::Level::avx ? upByFourAvx : nullptr;
}

DownByFour downByFour() noexcept { return Simd::level() >= Simd::Level::avx ? downByFourAvx : nullptr; }
#else
UpByFour upByFour() noexcept { return nullptr; }
DownByFour downByFour() noexcept { return nullptr; }
#endif
} // namespace DSP::InterpolatorKernels
