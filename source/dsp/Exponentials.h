#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

// The pair arithmetic below needs every double operation rounded once, to
// double: SSE2 arithmetic does that, x87 arithmetic (method 2) does not.
static_assert (FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision (-msse2 -mfpmath=sse)");

namespace DSP
{
/** e^x and 10^x for float arguments, rounded to float, from plain double
    arithmetic only.

    The level and coefficient conversions must give the same bits on every
    platform and in every plug-in format. C libraries differ in the last bits
    of exp and pow (some use the x87 unit, whose precision depends on the
    thread), so these functions compute the value themselves: no library call,
    no long double, no fused multiply-add (the build turns contraction off).

    Method (Tang's table-driven exponential, carried in double-double):
      - the argument t = x, or t = y ln10 with ln10 split so that y * ln10Hi is
        exact, is held as a pair th + tl;
      - k = round(t * 32 / ln2) and r = t - k ln2/32 with ln2/32 split so that
        k * stepHi is exact; |r| <= ln2/64 + tiny, kept as rh + rl;
      - e^t = 2^(k div 32) * 2^((k mod 32) / 32) * e^r, the middle factor from a
        32-entry table of hi + lo pairs, e^r = 1 + r + r^2/2! + ... + r^7/7!
        (the r^8/8! left out is below 2^-69);
      - the product is formed as a double-double and rounded once to double,
        then once to float.

    Error: the pair before the rounding to double is within about 2^-62
    (relative) of the true value (polynomial 2^-69, its evaluation and the
    dropped r*rl term about 2^-65 each, split constants below 2^-75; the unit
    tests measure at most 2^-63 against long double). The result is therefore
    the true value rounded to double and then to float, which is what
    (float) std::exp ((double) x) and (float) std::pow (10.0, (double) y) give
    with a correctly rounding C library. (It could differ from such a library
    only where the true value lies within that error of a point half-way
    between two doubles of which one is a float rounding boundary.)
    tests/exhaustive compares every float argument with glibc: no difference.

    The constants come from tools/exponentials/constants.py.
*/
namespace Exponentials
{
namespace detail
{
struct DoubleDouble
{
    double hi, lo;
};

// hi + lo == a + b exactly, hi the rounded sum (Knuth).
inline DoubleDouble twoSum (double a, double b) noexcept
{
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return { s, err };
}

// hi + lo == a * b exactly, hi the rounded product (Dekker, without fma).
inline DoubleDouble twoProduct (double a, double b) noexcept
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double ca = splitter * a, cb = splitter * b;
    const double aHi = ca - (ca - a), aLo = a - aHi;
    const double bHi = cb - (cb - b), bLo = b - bHi;
    const double p = a * b;
    const double err = ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
    return { p, err };
}

// 2^n for a normal double exponent, built from its bits.
inline double powerOfTwo (int n) noexcept
{
    const auto bits = (std::uint64_t) (n + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}

constexpr double ln10Hi = 0x1.26bb1bcp+1; // 29 significant bits at most
constexpr double ln10Lo = -0x1.2aaba9f48ad49p-29;
constexpr double stepsPerLn2 = 0x1.71547652b82fep+5; // 32 / ln2
constexpr double stepHi = 0x1.62e42fefa4p-6;         // ln2 / 32, 39 significant bits
constexpr double stepLo = -0x1.8432a1b0e2634p-48;
constexpr double roundingShift = 0x1.8p52; // adding it rounds to an integer

// 2^(j/32) = hi + lo for j = 0..31.
inline constexpr double powersOfTwo[32][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
    { 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
    { 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
    { 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
    { 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
    { 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
    { 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
    { 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
    { 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
    { 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
    { 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
    { 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
    { 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
    { 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
    { 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
    { 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
    { 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
    { 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
    { 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
    { 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
    { 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
    { 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
    { 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
    { 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
    { 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
    { 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
    { 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
    { 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
    { 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
    { 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
    { 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
};

/** e^(th + tl) as a pair hi + lo, for |th| <= 240 (|tl| tiny beside ln2/64).
    hi + lo, rounded once, is the result as a double. */
inline DoubleDouble expOfPair (double th, double tl) noexcept
{
    const double kd = (th * stepsPerLn2 + roundingShift) - roundingShift;
    const int k = (int) kd;

    // r = t - k ln2/32: the first difference kept exactly, the small rest added.
    const auto a = twoSum (th, -(kd * stepHi));
    const auto r = twoSum (a.hi, a.lo + (tl - kd * stepLo));

    // e^r - 1 - r from rh alone; rl enters to first order through s.
    const double rh = r.hi;
    const double q = rh * rh
        * (0.5 + rh * (1.0 / 6.0 + rh * (1.0 / 24.0 + rh * (1.0 / 120.0 + rh * (1.0 / 720.0 + rh * (1.0 / 5040.0))))));
    const double s = q + r.lo;

    // 2^(j/32) * (1 + rh + s) as a pair, scaled by 2^(k div 32) (exact: no
    // part comes near the subnormal doubles).
    const int j = k & 31;
    const double tHi = powersOfTwo[j][0], tLo = powersOfTwo[j][1];
    const auto p = twoProduct (tHi, rh);
    const auto sum = twoSum (tHi, p.hi);
    const double lo = sum.lo + p.lo + tHi * s + tLo * (1.0 + rh);
    const double scale = powerOfTwo ((k - j) / 32);
    return { sum.hi * scale, lo * scale };
}

// The pair rounded to double and then to float.
inline float toFloat (DoubleDouble e) noexcept { return (float) (e.hi + e.lo); }
} // namespace detail

/** e^x rounded to float: the bits of (float) std::exp ((double) x) from a
    correctly rounding C library, for every float x. */
inline float exp (float x) noexcept
{
    if (x != x)
        return x + x; // NaN in, the same NaN (quietened) out
    if (x > 200.0f)
        return std::numeric_limits<float>::infinity(); // as the rounding of any e^x above 88.73 gives
    if (x < -200.0f)
        return 0.0f;
    return detail::toFloat (detail::expOfPair ((double) x, 0.0));
}

/** 10^y rounded to float: the bits of (float) std::pow (10.0, (double) y) from
    a correctly rounding C library, for every float y. */
inline float exp10 (float y) noexcept
{
    if (y != y)
        return y + y;
    if (y > 100.0f)
        return std::numeric_limits<float>::infinity();
    if (y < -100.0f)
        return 0.0f;
    const auto yd = (double) y;
    return detail::toFloat (detail::expOfPair (yd * detail::ln10Hi, yd * detail::ln10Lo));
}
} // namespace Exponentials
} // namespace DSP
