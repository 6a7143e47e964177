#pragma once

// The loops behind Buffers::softClipSamples. Each one gives, for every sample,
// the bits of softClipSample rounded to float; they differ only in how many
// samples share one vector instruction. The widest DSP::Simd::level() allows
// is taken (the plug-in binaries run on any x86-64 CPU, so wider vectors are
// used only where the CPU reports them).
namespace DSP::SoftClipKernels
{
using Kernel = void (*) (float* samples, int count) noexcept;

/** One sample at a time, on any CPU. */
void scalar (float* samples, int count) noexcept;

/** Two samples per instruction (SSE2, double precision); nullptr where the
    build does not target x86, or DSP::Simd::level() is below SSE2. */
Kernel sse2() noexcept;

/** Four samples per instruction (AVX, double precision); nullptr where the
    build does not target x86, or DSP::Simd::level() is below AVX. */
Kernel avx() noexcept;

/** Eight samples per instruction (AVX-512, double precision); nullptr where
    the build does not target 64-bit x86, or DSP::Simd::level() is below
    AVX-512. */
Kernel avx512() noexcept;

/** The widest of the above that DSP::Simd::level() allows. */
Kernel best() noexcept;
} // namespace DSP::SoftClipKernels
