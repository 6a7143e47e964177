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

#include <cmath>
#include <cstdint>
#include <type_traits>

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
    plain,  // no vector instructions of the CPU's own
    sse2,   // 128-bit: four floats, two doubles
    avx,    // 256-bit floating point: eight floats, four doubles
    avx2,   // AVX with 256-bit integer operations
    avx512, // 512-bit: sixteen floats, eight doubles (AVX-512 F, VL, DQ and BW)
    widest = avx512
};

/** The widest set the loops may take: what the build and the CPU (with its
    operating system, for the wider registers) offer, read once; or less,
    where limit() says so, or where the environment variable
    QUILLANTHORPE_SIMD names a narrower one ("plain", "sse2", "avx",
    "avx2"), read once too: for benchmarks and tests of the built binaries
    at each set. */
Level level() noexcept;

/** What the build and the CPU offer, whatever limit() and the environment
    say. */
Level offered() noexcept;

/** For tests: the loops take no wider set than this from now on
    (Level::widest lifts the limit). Call it before processing starts, not
    meanwhile. */
void limit (Level widest) noexcept;

/** The set's name, as QUILLANTHORPE_SIMD spells it ("avx512" for the widest). */
const char* nameOf (Level level) noexcept;

#if QUILLANTHORPE_SIMD_SSE2
struct Float4
{
    static constexpr int size = 4;
    __m128 v;

    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    /** p[1], p[5], p[9] and p[13]: the second sample of each of four groups of four. */
    static Float4 secondOfFours (const float* p) noexcept
    {
        const auto a = _mm_shuffle_ps (_mm_loadu_ps (p), _mm_loadu_ps (p + 4), _MM_SHUFFLE (1, 1, 1, 1));
        const auto b = _mm_shuffle_ps (_mm_loadu_ps (p + 8), _mm_loadu_ps (p + 12), _MM_SHUFFLE (1, 1, 1, 1));
        return { _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)) };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    /** a > b ? a : b in each lane (b when either is NaN), as maxps does. */
    friend Float4 largerOf (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** |x| in each lane: the sign bit cleared. */
    friend Float4 magnitudeOf (Float4 x) noexcept
    {
        return { _mm_and_ps (x.v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))) };
    }

    /** Bit i set where lane i of x is above limit's (never for NaN), as
        x > limit is in scalar code. */
    friend int lanesAbove (Float4 x, Float4 limit) noexcept { return _mm_movemask_ps (_mm_cmplt_ps (limit.v, x.v)); }

    /** The lanes' bit patterns, for tests on them. */
    __m128i bits() const noexcept { return _mm_castps_si128 (v); }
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

    void check (Float4 x) noexcept { checkMagnitude (magnitudeOf (x)); }

    /** check() for lanes whose sign bit is already clear. */
    void checkMagnitude (Float4 magnitude) noexcept
    {
        beyond = _mm_or_si128 (beyond, _mm_cmpgt_epi32 (magnitude.bits(), limit));
    }

    bool any() const noexcept { return _mm_movemask_epi8 (beyond) != 0; }

private:
    __m128i limit;
    __m128i beyond = _mm_setzero_si128();
};
#else
struct Float4
{
    static constexpr int size = 4;
    float v[4];

    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 secondOfFours (const float* p) noexcept { return { { p[1], p[5], p[9], p[13] } }; }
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
    friend Float4 largerOf (Float4 a, Float4 b) noexcept
    {
        for (int i = 0; i < 4; ++i)
            a.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
        return a;
    }
    friend Float4 magnitudeOf (Float4 x) noexcept
    {
        for (int i = 0; i < 4; ++i)
            x.v[i] = std::abs (x.v[i]);
        return x;
    }
    friend int lanesAbove (Float4 x, Float4 limit) noexcept
    {
        int mask = 0;

        for (int i = 0; i < 4; ++i)
            mask |= x.v[i] > limit.v[i] ? 1 << i : 0;
        return mask;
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

    void checkMagnitude (Float4 magnitude) noexcept { check (magnitude); }

    bool any() const noexcept { return beyond; }

private:
    std::int32_t limit;
    bool beyond = false;
};
#endif
/** The value x in every lane: a float as it is, or a Float4. */
template <typename Value>
Value splat (float x) noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return x;
    else
        return Value::broadcast (x);
}
} // namespace DSP::Simd
