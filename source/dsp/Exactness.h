#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Helpers for the faster loops of the signal path, which must give the plain
// loops' results bit for bit.
namespace DSP
{
/** True when a and b have the same bit pattern (NaNs and signed zeros included). */
inline bool sameBits (float a, float b) noexcept
{
    std::uint32_t bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof (a));
    std::memcpy (&bitsB, &b, sizeof (b));
    return bitsA == bitsB;
}

/** True for +0.0 only (not for -0.0). */
inline bool isPositiveZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits == 0;
}

/** True when all count samples are +0.0, by OR-ing their bits: branch-free
    runs of 64 samples that the compiler vectorises, so that sound, whose
    first run is rarely all zero, costs almost nothing. */
inline bool allPositiveZero (const float* x, int count) noexcept
{
    constexpr int run = 64;

    for (int start = 0; start < count; start += run)
    {
        const int end = count - start < run ? count : start + run;
        std::uint32_t any = 0;

        for (int i = start; i < end; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            any |= bits;
        }

        if (any != 0)
            return false;
    }

    return true;
}

/** A loop that evaluates the same float operations in another schedule than
    the plain loop gives the same bits as long as no infinity or NaN arises:
    finite IEEE sums and products do not depend on the operand order that the
    compiler picks, but the sign of a NaN that meets another NaN does. Samples
    of at most this magnitude keep every sum, product and trim of the chain far
    from overflow, so the faster loops run only over such samples. */
constexpr float tameLimit = 1.0e30f;

inline bool isTame (float x) noexcept { return std::abs (x) <= tameLimit; }

/** isTame of every sample, compared as bits: a magnitude's bit pattern
    (sign bit cleared) orders like the magnitude, infinities and NaNs above
    every finite value, so the test is one integer comparison per sample,
    which the compiler turns into vector instructions. */
inline std::int32_t tameLimitBits() noexcept
{
    std::int32_t limitBits;
    std::memcpy (&limitBits, &tameLimit, sizeof (limitBits));
    return limitBits;
}

/** 1 when x is not tame, 0 when it is, by its bits against tameLimitBits();
    OR-ed over a loop without a branch, so that the loop stays vectorised. */
inline std::int32_t beyondTame (float x, std::int32_t limitBits) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7fffffff) > limitBits ? 1 : 0;
}

inline bool allTame (const float* x, int count) noexcept
{
    const auto limitBits = tameLimitBits();
    std::int32_t beyond = 0;

#pragma GCC unroll 4
    for (int i = 0; i < count; ++i)
        beyond |= beyondTame (x[i], limitBits);

    return beyond == 0;
}
} // namespace DSP
