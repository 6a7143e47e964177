#pragma once

// Wider loops for the interpolator's whole-ratio paths (eight lanes with
// AVX, sixteen with AVX-512), chosen at run time: the binaries run on any
// x86-64 CPU, so these run only where the CPU reports the set. Each lane does
// the very float operations of the four-lane and scalar loops in
// CatmullRomInterpolator.h, so the results are the same bits; the
// interpolator carries on from where a loop stops.
namespace DSP::InterpolatorKernels
{
/** Groups g, g + 1, ... of the ratio-0.25 loop, eight at a time, for as long
    as eight remain before `groups`; group k writes out[4k .. 4k + 3] from the
    curve through in[k - 3 .. k] (so g must be at least 3). Returns the first
    group not written. */
using UpByFour = int (*) (const float* in, float* out, int g, int groups) noexcept;

/** Outputs i, i + 1, ... of the ratio-4 loop, eight at a time, for as long as
    eight remain before `count`; output k is the curve through in[4k .. 4k + 3]
    at offset 0. Returns the first output not written, and clears *tame when
    an input it read lies beyond DSP::tameLimit or is NaN. */
using DownByFour = int (*) (const float* in, float* out, int i, int count, bool* tame) noexcept;

/** The widest loops DSP::Simd::level() allows (the ratio-0.25 loop in
    sixteen lanes with AVX-512, else eight with AVX), or nullptr where the
    build does not target x86 or the level is below AVX. */
UpByFour upByFour() noexcept;
DownByFour downByFour() noexcept;
} // namespace DSP::InterpolatorKernels
