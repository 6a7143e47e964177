/*
 * Copies, adds, mixes, inverts and soft-clips audio buffers, and tests them for silence or a
 * magnitude limit. The work goes channel by channel over plain sample loops, without shared state
 * between calls. Copy and mix also set the destination's shape; the others take shapes as they
 * find them, so callers must match sizes beforehand.
 */
#include "Buffers.h"

#include "Exactness.h"
#include "Simd.h"
#include "SoftClipKernels.h"

namespace DSP::Buffers
{
namespace
{
// A destination that shrinks keeps its allocation: its content is overwritten
// in full right after, so a new block of memory would buy nothing.
void resizeLike (const AudioSampleBuffer& source, AudioSampleBuffer& destination)
{
    // The flags mean: drop the old content, leave extra space uncleared, avoid reallocating. Until
    // the caller has written every sample, the destination's content is unspecified.
    destination.setSize (source.getNumChannels(), source.getNumSamples(), false, false, true);
}
} // namespace

bool isPositiveSilence (const AudioSampleBuffer& buffer) noexcept
{
    // The flag spares the scan. A buffer without channels also counts as silent, since the loop
    // finds nothing to reject.
    if (buffer.hasBeenCleared())
        return true;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (! allPositiveZero (buffer.getReadPointer (channel), buffer.getNumSamples()))
            return false;

    return true;
}

bool allWithin (const AudioSampleBuffer& buffer, float limit) noexcept
{
    const auto length = buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* d = buffer.getReadPointer (channel);
        int i = 0;

#if QUILLANTHORPE_SIMD_SSE2
        // Clearing the sign bit gives the magnitude, so one comparison covers both signs.
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto limits = _mm_set1_ps (limit);
        auto within = _mm_castsi128_ps (_mm_set1_epi32 (-1));

        // Failures accumulate in the mask and are tested once per channel. A NaN compares false
        // and so clears its lane. With 10 samples this loop takes 0 to 7 and the scalar loop 8 and
        // 9.
        for (; i + 4 <= length; i += 4)
            within = _mm_and_ps (within, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (d + i), magnitudeBits), limits));

        if (_mm_movemask_ps (within) != 0xf)
            return false;
#endif

        // Written as a negated <= so that NaN fails here too; a plain > would let it through.
        for (; i < length; ++i)
            if (! (std::abs (d[i]) <= limit))
                return false;
    }

    return true;
}

// The kernel is fetched once per call, so once per channel from softClip, not once per sample.
void softClipSamples (float* samples, int count) noexcept { SoftClipKernels::best() (samples, count); }

void copy (const AudioSampleBuffer& source, AudioSampleBuffer& destination)
{
    // Resizing comes before any write pointer is taken, because it may move the destination's
    // memory.
    resizeLike (source, destination);

    const auto length = source.getNumSamples();

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        juce::FloatVectorOperations::copy (destination.getWritePointer (channel), source.getReadPointer (channel),
                                           length);
}

void add (AudioSampleBuffer& destination, const AudioSampleBuffer& source)
{
    // The destination sets the bounds, so surplus channels or samples in source are ignored.
    const auto length = destination.getNumSamples();

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
    {
        auto* d = destination.getWritePointer (channel);
        const auto* s = source.getReadPointer (channel);

        for (int i = 0; i < length; ++i)
            d[i] = s[i] + d[i];
    }
}

void mix (const AudioSampleBuffer& a, const AudioSampleBuffer& b, float gainA, float gainB, AudioSampleBuffer& out)
{
    const auto numChannels = a.getNumChannels();
    const auto length = a.getNumSamples();
    // Resizing b up front could lose samples still to be read, so that case is postponed until
    // after the loop. When out is a, the shape is already right.
    const bool outIsB = &out == &b && &out != &a;

    if (&out != &a && ! outIsB)
        resizeLike (a, out);

    // Nesting fixes both gain forms before the loops start. With gainA 1 and gainB 0 the sum is 0
    // + a, which turns a -0 in a into +0.
    withGain (gainA,
              [&] (auto termA)
              {
        withGain (gainB,
                  [&] (auto termB)
                  {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                // Each output depends only on the same index of both inputs, which is what lets
                // out share memory with a or b.
                const auto* pa = a.getReadPointer (channel);
                const auto* pb = b.getReadPointer (channel);
                auto* po = out.getWritePointer (channel);

                // The scaled b is added to the scaled a, in this order.
                for (int i = 0; i < length; ++i)
                    po[i] = termB (pb[i]) + termA (pa[i]);
            }
        });
    });

    // b may be larger than a: written in its own layout, it now shrinks to a's
    // shape, keeping the samples written above.
    if (outIsB)
        out.setSize (numChannels, length, true, false, true);
}

void invert (AudioSampleBuffer& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // Taking a write pointer drops the cleared flag. A cleared buffer therefore ends as -0
        // samples that isPositiveSilence rejects.
        auto* d = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            d[i] = d[i] * -1.0f;
    }
}

void softClip (AudioSampleBuffer& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* d = buffer.getWritePointer (channel);
        softClipSamples (d, buffer.getNumSamples());
    }
}
} // namespace DSP::Buffers
