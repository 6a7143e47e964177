#pragma once

#include <cstdint>

// The element-wise loops of the chain's work at the processing rate, each
// in versions of four, eight and sixteen lanes (SSE2 or plain, AVX2,
// AVX-512), chosen from DSP::Simd::level() at every call. Every version does
// the very IEEE single-precision operations of the scalar code, lane by
// lane, so all give the same bits; the scalar tail of each loop is the same
// code.
namespace DSP::ChainKernels
{
/** The mix's three gains (Pops, Ghosts, Boost as a gain), each as
    DSP::Buffers::withGain takes it: exactly 1 leaves a sample alone,
    exactly 0 gives +0, any other gain multiplies. */
struct Gains
{
    float pops, ghosts, output;
};

/** One channel of W trimmed in place by inputGain (as withGain applies it;
    1 writes nothing back), with the gate's linked key: keys[i] becomes
    key < |w| ? |w| : key, key being 0 for the first channel and keys[i]
    otherwise (a NaN never wins). Sets *beyond when a trimmed sample lies
    beyond DSP::tameLimit or is NaN. Returns the largest key written (0 for
    none; of no use when a sample is NaN). */
float trimAndKey (float* w, float* keys, int length, float inputGain, bool firstChannel, bool* beyond) noexcept;

/** The one-pass split and mix of one work sample from W and the gate's
    gain: Ghosts = gain * (w * -1) + w, Pops = Ghosts * -1 + w, then the
    gains. Only for tame samples and finite gains (the mix's faster
    schedules need them). */
float mixOne (const Gains& gains, float w, float gain) noexcept;

/** out[i] = mixOne (w[i], gateGains[i]) for count samples. */
void mixEverySample (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept;

/** out[k] = mixOne (w[4k + 1], gateGains[k]) for count outputs: the second
    work sample of each group of four, gateGains holding their gains. */
void mixEveryFourth (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept;

/** out[k] = in[4k + 1] for count outputs. */
void secondOfFours (const float* in, float* out, int count) noexcept;
} // namespace DSP::ChainKernels
