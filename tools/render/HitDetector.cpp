/*
 * Turns audio into the gate's key and finds hits in it. GateKey reduces each block to one
 * magnitude per sample, and OnsetDetector runs that stream through two envelopes and a few flags
 * to open, measure, drop or close hits. Both carry state across blocks, so prepare comes first,
 * blocks follow in order, and finish ends the detection.
 */
#include "HitDetector.h"

#include "dsp/Decibels.h"

#include <cmath>

namespace Render
{
double Hit::peakDb() const
{
    // A zero peak has no logarithm, so -200 stands in for it; a peak of 0.5 gives about -6.02 dB.
    return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -200.0;
}

void GateKey::prepare (double sampleRate, bool hq, float trimDb, int numChannels, int blockSize)
{
    // As the processor's prepareToPlay and first processed block do.
    oversampler.reset();
    oversampler.setup (sampleRate, hq ? 4 : 1);
    trimGain = trimDb != 0.0f ? DSP::Decibels::decibelsToGain (trimDb) : 1.0f;
    hostBlock.setSize (numChannels, blockSize);
}

void GateKey::process (const juce::AudioBuffer<float>& input, int numSamples, float* key)
{
    const auto numChannels = input.getNumChannels();

    // Silent blocks too: the interpolation's tail reaches into them, as it
    // does in the processor. The oversampler works on a block of exactly
    // numSamples, like the host's.
    for (int channel = 0; channel < numChannels; ++channel)
        hostBlock.copyFrom (channel, 0, input, channel, 0, numSamples);

    // A view of the first numSamples of hostBlock, without a copy; it must outlive the upsample
    // call that reads it.
    juce::AudioBuffer<float> block (hostBlock.getArrayOfWritePointers(), numChannels, numSamples);
    oversampler.hostBuffer = &block;
    oversampler.workBuffer = &work;
    oversampler.upsample();

    // For example 2048 work samples for 512 input samples give 4. The jmax avoids dividing by zero
    // on an empty block.
    const auto factor = work.getNumSamples() / juce::jmax (1, numSamples);
    std::fill (key, key + numSamples, 0.0f);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* w = work.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            auto largest = key[i];

            for (int j = 0; j < factor; ++j)
            {
                // The trim multiplies exactly as the processor's does (none at 0 dB).
                const auto value = trimGain != 1.0f ? w[i * factor + j] * trimGain : w[i * factor + j];
                largest = juce::jmax (largest, std::abs (value));
            }

            key[i] = largest;
        }
    }
}

OnsetDetector::OnsetDetector (double sampleRate)
    : fastRelease ((float) std::exp (-1000.0 / (fastReleaseMs * sampleRate))),
      slowAttack ((float) std::exp (-1000.0 / (slowAttackMs * sampleRate))),
      slowRelease ((float) std::exp (-1000.0 / (slowReleaseMs * sampleRate))),
      floorGain (DSP::Decibels::decibelsToGain (floorDb)),
      spacing ((juce::int64) std::lround (spacingMs * 0.001 * sampleRate)),
      window ((juce::int64) std::lround (windowMs * 0.001 * sampleRate)),
      decayLimit ((juce::int64) std::lround (decayMs * 0.001 * sampleRate)),
      quick ((juce::int64) std::lround (quickMs * 0.001 * sampleRate))
{
}

void OnsetDetector::process (const float* key, int numSamples)
{
    // The envelopes decay towards zero through long silences.
    const juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto k = key[i];
        fast = juce::jmax (k, fast * fastRelease);
        // From silence at 48000 Hz, a key of 0.5 puts fast at 0.5 and slow near 0.002, so rising
        // is true at once.
        slow = fast + (fast > slow ? slowAttack : slowRelease) * (slow - fast);

        const bool spaced = hits.empty() || position - hits.back().start >= spacing;
        const bool rising = fast > riseRatio * slow;

        // Re-arming needs the rise to be over; otherwise one long rise would start a second hit
        // after the spacing.
        if (! armed && spaced && ! rising)
            armed = true;

        if (armed && spaced && rising && fast > floorGain)
        {
            // At 48000 Hz quick is 2400 samples: a hit that has not decayed is dropped if the next
            // onset comes 3000 samples later, but kept and cut short at 2000.
            if (mustDecay && position - hits.back().start > quick)
                hits.pop_back();
            else if (open)
                hits.back().end = position;

            hits.push_back ({ position, position + window, 0.0f });
            open = true;
            armed = false;
            mustDecay = true;
        }

        // Runs after the push, so the onset sample itself counts towards the peak.
        if (open)
        {
            if (position < hits.back().end)
                hits.back().peak = juce::jmax (hits.back().peak, k);
            else
                open = false;
        }

        // mustDecay implies that hits is not empty: it is set with each push and cleared when the
        // hit is dropped.
        if (mustDecay)
        {
            if (fast < 0.5f * hits.back().peak)
            {
                mustDecay = false;
            }
            else if (position - hits.back().start >= decayLimit)
            {
                hits.pop_back();
                mustDecay = open = false;
            }
        }
    }
}

void OnsetDetector::finish()
{
    // A hit cut off by the end of the file is kept: it had no time to decay.
    mustDecay = false;

    // Keeps the last window within the samples seen.
    if (open)
        hits.back().end = juce::jmin (hits.back().end, position);

    open = false;
}
} // namespace Render
