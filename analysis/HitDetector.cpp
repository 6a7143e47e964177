#include "HitDetector.h"

#include "ProcessingChain.h"
#include "dsp/Decibels.h"
#include "maths/Maths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Analysis
{
namespace
{
// Every level is a finite number of decibels, so that the report, the
// histogram and the plot can place it: silence (and NaN) at -200 dB, an
// infinite peak at the largest float's level.
double toDb (float gain)
{
    if (! (gain > 0.0f))
        return -200.0;

    return 20.0 * Maths::log10 ((double) juce::jmin (gain, std::numeric_limits<float>::max()));
}
} // namespace

double Hit::peakDb() const { return toDb (peak); }
double Hit::ownDb() const { return toDb (own); }
double Hit::tailDb() const { return toDb (tail); }

void GateKey::prepare (double sampleRate, bool hq, float trimDb, int numChannels, int blockSize)
{
    // As the processor's prepareToPlay and first processed block do.
    oversampler.reset();
    oversampler.setup (sampleRate, ProcessingChain::factorFor (hq));
    trimGain = ProcessingChain::trimGain (trimDb);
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

    juce::AudioBuffer<float> block (hostBlock.getArrayOfWritePointers(), numChannels, numSamples);
    oversampler.hostBuffer = &block;
    oversampler.workBuffer = &work;
    oversampler.upsample();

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

void OnsetBands::prepare (double sampleRate, float trimDb, int numChannels)
{
    // Butterworth sections (Q = 1/sqrt(2)) by the bilinear transform.
    const auto section = [sampleRate] (double hz, bool highPass)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        const auto alpha = Maths::sin (w) / std::sqrt (2.0), c = Maths::cos (w), a0 = 1.0 + alpha;
        const auto b = (highPass ? 1.0 + c : 1.0 - c) / 2.0;
        Section f;
        f.b0 = f.b2 = b / a0;
        f.b1 = (highPass ? -2.0 : 2.0) * b / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    };

    const auto high = section (highPassHz, true), low = section (juce::jmin (lowPassHz, 0.45 * sampleRate), false);
    filters.assign ((size_t) numChannels, { high, high, low, low });
    trimGain = (double) ProcessingChain::trimGain (trimDb);
}

void OnsetBands::process (const juce::AudioBuffer<float>& input, int numSamples, float* upper, float* body)
{
    // The filters ring down towards zero after the sound stops.
    const juce::ScopedNoDenormals noDenormals;
    std::fill (upper, upper + numSamples, 0.0f);
    std::fill (body, body + numSamples, 0.0f);

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        auto& f = filters[(size_t) channel];
        const auto* x = input.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto above = f[1].process (f[0].process ((double) x[i]));
            const auto band = f[3].process (f[2].process (above));
            upper[i] = juce::jmax (upper[i], (float) (std::abs (above) * trimGain));
            body[i] = juce::jmax (body[i], (float) (std::abs (band) * trimGain));
        }
    }
}

bool OnsetDetector::Rise::update (float value, juce::int64 at, float fall, float referenceFall, float floor) noexcept
{
    level = juce::jmax (value, level * fall);
    auto& slot = past[(size_t) (at % (juce::int64) past.size())];
    reference = juce::jmax (slot, reference * referenceFall);
    slot = level;
    return level > riseRatio * reference && level > floor;
}

OnsetDetector::OnsetDetector (double sampleRate)
    : release ((float) Maths::exp (-1000.0 / (releaseMs * sampleRate))),
      referenceRelease ((float) Maths::exp (-1000.0 / (referenceReleaseMs * sampleRate))),
      floorGain (DSP::Decibels::decibelsToGain (floorDb)), bodyShareGain (DSP::Decibels::decibelsToGain (bodyShareDb)),
      spacing ((juce::int64) std::lround (spacingMs * 0.001 * sampleRate)),
      window ((juce::int64) std::lround (windowMs * 0.001 * sampleRate)),
      lookback ((juce::int64) std::lround (lookbackMs * 0.001 * sampleRate)),
      guard ((juce::int64) std::lround (guardMs * 0.001 * sampleRate)),
      decayLimit ((juce::int64) std::lround (decayMs * 0.001 * sampleRate)),
      quick ((juce::int64) std::lround (quickMs * 0.001 * sampleRate))
{
    const auto delay =
        (size_t) juce::jmax ((juce::int64) 1, (juce::int64) std::lround (referenceDelayMs * 0.001 * sampleRate));

    for (auto* rise : { &keyRise, &upperRise, &bodyRise })
        rise->past.assign (delay, 0.0f);

    for (auto* values : { &recentKey, &recentUpper, &recentBody })
        values->assign ((size_t) lookback + delay, 0.0f);
}

void OnsetDetector::startNote (bool keyRising)
{
    // A note is seen some milliseconds into its attack, once it stands 6 dB
    // above the reference; on a tail that can be well after it began. It
    // starts where the envelopes that saw it last rose 3 dB above their
    // references, which still hold the level from before it, and stayed
    // there: at most referenceDelayMs back, as far as those references reach.
    const auto raised = [this, keyRising] (juce::int64 p)
    {
        if (keyRising)
            return keyRise.levelAt (p) > clearRatio * keyRise.reference;

        return upperRise.levelAt (p) > clearRatio * upperRise.reference
            || bodyRise.levelAt (p) > clearRatio * bodyRise.reference;
    };

    const auto earliest = juce::jmax ((juce::int64) 0, position - (juce::int64) keyRise.past.size() + 1,
                                      hits.empty() ? (juce::int64) 0 : hits.back().start + spacing);
    auto start = position;

    while (start > earliest && raised (start - 1))
        --start;

    if (open)
    {
        hits.back().end = start;
        closeWindow();
    }

    Hit hit;
    hit.start = start;
    hit.end = start + window;
    upperTail = bodyTail = upperPeak = bodyPeak = 0.0f;

    // The tail: the lookback before the note, short of its last millisecond,
    // where the attack may already have begun.
    for (auto p = juce::jmax ((juce::int64) 0, start - lookback); p < start - guard; ++p)
    {
        hit.tail = juce::jmax (hit.tail, recentValue (recentKey, p));
        upperTail = juce::jmax (upperTail, recentValue (recentUpper, p));
        bodyTail = juce::jmax (bodyTail, recentValue (recentBody, p));
    }

    for (auto p = start; p < position; ++p)
    {
        hit.peak = juce::jmax (hit.peak, recentValue (recentKey, p));
        upperPeak = juce::jmax (upperPeak, recentValue (recentUpper, p));
        bodyPeak = juce::jmax (bodyPeak, recentValue (recentBody, p));
    }

    hits.push_back (hit);
    candidate = { start, hit.peak, bodyPeak, false, false, false };
    keyRose = keyRising;
    keyBefore = keyRise.reference;
    upperBefore = upperRise.reference;
    bodyBefore = bodyRise.reference;
    open = true;
    armed = false;
}

void OnsetDetector::closeWindow()
{
    open = false;
    auto& hit = hits.back();
    const auto withoutTail = [] (float peak, float tail)
    {
        return (float) std::sqrt (juce::jmax (0.0, (double) peak * (double) peak - (double) tail * (double) tail));
    };

    // A note on a tail, one whose key peak is not above twice the tail, is
    // measured in the upper band unless the key saw it rise 6 dB above its
    // reference. What is taken out is the lower of the tail and the
    // reference the signal had when the note started: the lookback can
    // hold the first milliseconds of a note whose start was seen late.
    const bool onTail = hit.peak <= riseRatio * hit.tail;
    hit.underTail = onTail && ! keyRose;
    const auto upperBelow = juce::jmin (upperTail, upperBefore), bodyBelow = juce::jmin (bodyTail, bodyBefore);
    hit.own = hit.underTail ? juce::jmin (hit.peak, withoutTail (upperPeak, upperBelow))
                            : withoutTail (hit.peak, keyRose ? juce::jmin (hit.tail, keyBefore) : hit.tail);

    if (onTail)
    {
        // A note the key did not see must have risen 6 dB in both bands (the
        // fluctuations of a band-limited noise do not), and any note on a
        // tail must have a drum's spectrum: most of its level above 150 Hz
        // lies below 1.5 kHz, where a hi-hat's or cymbal's does not.
        const bool rose = keyRose || (bodyPeak > riseRatio * bodyBelow && upperPeak > riseRatio * upperBelow);
        const bool drum = bodyPeak >= bodyShareGain * upperPeak;

        if (! (rose && drum))
        {
            hits.pop_back();
            return;
        }
    }

    // The note before had to die away before this one, unless this one
    // follows it within quickMs (a flam's grace note has no time to).
    if (last.pending() && hit.start - last.start > quick)
        hits.erase (hits.end() - 2);

    last = candidate;
    last.inBody = hit.underTail;
}

void OnsetDetector::follow (Decay& decay) const noexcept
{
    decay.keyFell = decay.keyFell || keyRise.level < 0.5f * decay.keyPeak;
    decay.bodyFell = decay.bodyFell || bodyRise.level < 0.5f * decay.bodyPeak;
}

void OnsetDetector::process (const float* key, const float* upper, const float* body, int numSamples)
{
    // The envelopes decay towards zero through long silences.
    const juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const bool keyRising = keyRise.update (key[i], position, release, referenceRelease, floorGain);
        const bool upperRising = upperRise.update (upper[i], position, release, referenceRelease, floorGain);
        const bool bodyRising = bodyRise.update (body[i], position, release, referenceRelease, floorGain);
        const bool rising = keyRising || upperRising || bodyRising;

        const auto slot = (size_t) (position % (juce::int64) recentKey.size());
        recentKey[slot] = key[i];
        recentUpper[slot] = upper[i];
        recentBody[slot] = body[i];

        const bool spaced = hits.empty() || position - hits.back().start >= spacing;

        if (! armed && spaced && ! rising)
            armed = true;

        if (armed && spaced && rising)
            startNote (keyRising);

        if (open)
            followWindow (key[i], upper[i], body[i], keyRising);

        // A note that never dies away is a step into a steady sound.
        if (last.pending())
            dropIfSteady();
    }
}

void OnsetDetector::followWindow (float key, float upper, float body, bool keyRising)
{
    if (position < hits.back().end)
    {
        auto& hit = hits.back();
        hit.peak = juce::jmax (hit.peak, key);
        upperPeak = juce::jmax (upperPeak, upper);
        bodyPeak = juce::jmax (bodyPeak, body);
        candidate.keyPeak = hit.peak;
        candidate.bodyPeak = bodyPeak;
    }
    else
    {
        closeWindow();
    }

    if (open)
    {
        if (keyRising && ! keyRose)
        {
            keyRose = true;
            keyBefore = keyRise.reference;
        }

        follow (candidate);
    }
}

void OnsetDetector::dropIfSteady()
{
    follow (last);

    if (last.pending() && position - last.start >= decayLimit)
    {
        hits.erase (hits.end() - (open ? 2 : 1));
        last = {};
    }
}

void OnsetDetector::finish()
{
    if (open)
    {
        hits.back().end = juce::jmin (hits.back().end, position);
        closeWindow();
    }

    // A note cut off by the end of the file is kept: it had no time to decay.
    last = {};

    // Clicks and rattles deep in the tails, far under every note that
    // matters, are not notes.
    float loudest = 0.0f;

    for (const auto& hit : hits)
        loudest = juce::jmax (loudest, hit.peak);

    const auto quietest = DSP::Decibels::decibelsToGain (-rangeDb) * loudest;
    hits.erase (std::remove_if (hits.begin(), hits.end(),
                                [quietest] (const Hit& hit)
                                {
        return hit.peak < quietest;
                }),
                hits.end());
}
} // namespace Analysis
