#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace DSP
{
using AudioSampleBuffer = juce::AudioBuffer<float>;

/** Whole-buffer operations for the Pops/Ghosts split and the output stage.
    Each one works on every channel and every sample of its buffers and keeps
    no state. None of them allocates unless a destination must grow.
*/
namespace Buffers
{
/** Calls function once with the per-sample form of AudioBuffer::applyGain
    (gain) for a buffer not flagged clear: a gain of exactly 1 leaves a sample
    alone, exactly 0 gives +0 (even for infinities and NaN), any other gain
    multiplies. The choice is made once, so loops over samples stay branch-free. */
template <typename Function>
void withGain (float gain, Function&& function)
{
    struct Unity
    {
        float operator() (float x) const noexcept { return x; }
    };
    struct Zero
    {
        float operator() (float) const noexcept { return 0.0f; }
    };
    struct Scaled
    {
        float factor;
        float operator() (float x) const noexcept { return x * factor; }
    };

    if (gain == 1.0f)
        function (Unity {});
    else if (gain == 0.0f)
        function (Zero {});
    else
        function (Scaled { gain });
}

/** Gives buffer room for numChannels channels of numSamples samples (and
    that shape), so that setSize to that shape or a smaller one, with
    avoidReallocating, takes no new memory. The samples are not set. */
inline void reserve (AudioSampleBuffer& buffer, int numChannels, int numSamples)
{
    buffer.setSize (numChannels, numSamples, false, false, true);
}

/** destination becomes a sample-exact copy of source, taking its shape.
    The source's cleared flag is not consulted; the destination's ends false. */
void copy (const AudioSampleBuffer& source, AudioSampleBuffer& destination);

/** destination[c][i] = source[c][i] + destination[c][i] over destination's shape.
    source must have at least destination's channels and samples. */
void add (AudioSampleBuffer& destination, const AudioSampleBuffer& source);

/** out = a * gainA + b * gainB, sample by sample, in a's shape. A gain of exactly
    1 takes its input unscaled and a gain of exactly 0 contributes zeros (even for
    infinite or NaN samples). out may be a or b; b must have at least a's
    channels and samples. */
void mix (const AudioSampleBuffer& a, const AudioSampleBuffer& b, float gainA, float gainB, AudioSampleBuffer& out);

/** Every sample multiplied by -1 (so +0 becomes -0). */
void invert (AudioSampleBuffer& buffer);

/** Every sample replaced by softClipSample of itself, rounded to float. */
void softClip (AudioSampleBuffer& buffer);

/** x(27 + x^2) / (27 + 9x^2) between -3 and 3, and -1 / +1 beyond. NaN stays NaN. */
inline double softClipSample (double x) noexcept
{
    if (x < -3.0)
        return -1.0;

    if (x > 3.0)
        return 1.0;

    return ((x * x) + 27.0) * x / (((x * 9.0) * x) + 27.0);
}

/** True when every sample is +0.0 (not -0.0), or the buffer is flagged
    clear: one pass over the bits. */
bool isPositiveSilence (const AudioSampleBuffer& buffer) noexcept;

/** True when no sample's magnitude exceeds limit (and none is NaN). */
bool allWithin (const AudioSampleBuffer& buffer, float limit) noexcept;

/** softClipSample of each of count contiguous samples, rounded to float, in place. */
void softClipSamples (float* samples, int count) noexcept;
} // namespace Buffers
} // namespace DSP
