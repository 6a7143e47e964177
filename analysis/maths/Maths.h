#pragma once

/** The elementary functions the renderer computes with, the same bits on
    every platform.

    C libraries differ in the last bits of exp, sin, cos and log10 (MinGW's
    and Microsoft's from glibc's; glibc itself picks other code by CPU at
    run time), and the renderer's output depends on those bits: the demo's
    samples, the analysis's band filters and decibel figures, the plot's
    threshold line. These functions compute the correctly rounded result
    from plain IEEE double arithmetic (no library call, no long double, no
    fused multiply-add: the build turns contraction off), carrying the
    intermediate values as pairs of doubles.

    Method: a fast evaluation whose error is known, and Ziv's rounding test:
    when the result is too close to half-way between two doubles for that
    error, a slower evaluation with every step in double-double (relative
    error about 2^-100) decides. The result can differ from the correctly
    rounded one only where the true value lies within that error of a
    half-way point, which none of the measured arguments does.

    Ranges: exp everywhere (subnormal results too); log10 everywhere; sin
    and cos for |x| < 1.6e6 (beyond that the argument reduction loses bits: the
    renderer's phases stay far below). NaN gives NaN, infinities the usual
    limits. */
namespace Maths
{
double exp (double x) noexcept;
double sin (double x) noexcept;
double cos (double x) noexcept;
double log10 (double x) noexcept;
} // namespace Maths
