#pragma once

// The loops behind Buffers::softClipSamples. Each one gives, for every sample,
// the bits of softClipSample rounded to float; they differ only in how many
// samples share one vector instruction. The best one the CPU runs is chosen
// once, at the first call (the plug-in binaries run on any x86-64 CPU, so
// wider vectors are used only where the CPU reports them).
namespace DSP::SoftClipKernels
{
using Kernel = void (*) (float* samples, int count) noexcept;

/** One sample at a time, on any CPU. */
void scalar (float* samples, int count) noexcept;

/** Two samples per instruction (SSE2, double precision); nullptr where the
    build does not target x86. */
Kernel sse2() noexcept;

/** Four samples per instruction (AVX, double precision); nullptr where the
    build does not target x86 or the CPU (or its operating system) lacks AVX. */
Kernel avx() noexcept;

/** The widest of the above that runs here, chosen on the first call. */
Kernel best() noexcept;
} // namespace DSP::SoftClipKernels
