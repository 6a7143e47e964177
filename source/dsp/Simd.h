#pragma once

#include "Exactness.h"

// The one place the DSP learns which instruction sets it may use.
//
// What the build may use: QUILLANTHORPE_SIMD_SSE2 is 1 where the compiler
// targets SSE2 (every x86-64 CPU, the 32-bit Windows build with -msse2, and
// WebAssembly's SIMD through emscripten's SSE2 headers); QUILLANTHORPE_SIMD_X86
// is 1 on x86, where loops for wider sets are compiled too (with the
// compiler's target attributes) and chosen at run time. What the CPU offers:
// DSP::Simd::level(), checked once.
//
// Float4 is four float lanes for the signal path's vector loops: SSE2
// registers where the build has them, four plain floats elsewhere. Each
// operation is the IEEE single-precision operation of the scalar code, lane
// by lane, so a loop written with Float4 gives the scalar loop's bits on
// either side.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
 #define QUILLANTHORPE_SIMD_X86 1
 #include <immintrin.h>
#else
 #define QUILLANTHORPE_SIMD_X86 0
#endif

#if defined(__SSE2__)
 #define QUILLANTHORPE_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 #define QUILLANTHORPE_SIMD_SSE2 0
#endif

namespace DSP::Simd
{
/** Instruction sets, narrowest first. */
enum class Level
{
    plain, // no vector instructions of the CPU's own
    sse2,  // 128-bit: four floats, two doubles
    avx    // 256-bit: eight floats, four doubles
};

/** The widest set the loops may take: what the build and the CPU (with its
    operating system, for the wider registers) offer, read once; or less,
    where limit() says so. */
Level level() noexcept;

/** For tests: the loops take no wider set than this from now on (Level::avx
    lifts the limit). Call it before processing starts, not meanwhile. */
void limit (Level widest) noexcept;

#if QUILLANTHORPE_SIMD_SSE2
struct Float4
{
    __m128 v;

    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
};

/** Rows become columns: lane j of row i trades places with lane i of row j. */
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
}

/** Notes whether any sample seen exceeds a magnitude limit (NaN always does),
    comparing bit patterns with the sign bit cleared, as DSP::allTame does. */
class BeyondLimit
{
public:
    explicit BeyondLimit (std::int32_t limitBits) noexcept : limit (_mm_set1_epi32 (limitBits)) {}

    void check (Float4 x) noexcept
    {
        const auto magnitude = _mm_and_si128 (_mm_castps_si128 (x.v), _mm_set1_epi32 (0x7fffffff));
        beyond = _mm_or_si128 (beyond, _mm_cmpgt_epi32 (magnitude, limit));
    }

    bool any() const noexcept { return _mm_movemask_epi8 (beyond) != 0; }

private:
    __m128i limit;
    __m128i beyond = _mm_setzero_si128();
};
#else
struct Float4
{
    float v[4];

    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        for (int i = 0; i < 4; ++i)
            a.v[i] = a.v[i] + b.v[i];
        return a;
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        for (int i = 0; i < 4; ++i)
            a.v[i] = a.v[i] - b.v[i];
        return a;
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        for (int i = 0; i < 4; ++i)
            a.v[i] = a.v[i] * b.v[i];
        return a;
    }
};

inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    Float4* rows[] { &r0, &r1, &r2, &r3 };

    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
        {
            const auto t = rows[i]->v[j];
            rows[i]->v[j] = rows[j]->v[i];
            rows[j]->v[i] = t;
        }
}

class BeyondLimit
{
public:
    explicit BeyondLimit (std::int32_t limitBits) noexcept : limit (limitBits) {}

    void check (Float4 x) noexcept
    {
        for (int i = 0; i < 4; ++i)
            beyond = beyond || beyondTame (x.v[i], limit) != 0;
    }

    bool any() const noexcept { return beyond; }

private:
    std::int32_t limit;
    bool beyond = false;
};
#endif
} // namespace DSP::Simd
