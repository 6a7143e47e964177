/*
 * Converts blocks between the host rate and a multiple of it, with one stateful interpolator per
 * channel and direction. setup() feeds update(), which turns the requested factor into a pair of
 * reciprocal ratios; upsample() and downsample() hand those to the interpolators. upsample() sizes
 * the work buffer, so it has to run before the chain and before downsample(), which takes its
 * block length from the host buffer.
 */
#include "Oversampler.h"

namespace DSP
{
namespace
{
void fit (juce::OwnedArray<CatmullRomInterpolator>& interpolators, int numChannels, double startPosition)
{
    // A different channel count drops the whole set, so going from 2 channels to 1 loses channel
    // 0's history too, and all channels restart in the same phase.
    if (! interpolators.isEmpty() && interpolators.size() != numChannels)
        interpolators.clear();

    // When the count already matches, startPosition goes unused: existing interpolators keep their
    // position and history, which makes this callable on every block.
    if (interpolators.isEmpty())
        for (int i = 0; i < numChannels; ++i)
            interpolators.add (new CatmullRomInterpolator())->reset (startPosition);
}

bool silentOrAbsent (const juce::OwnedArray<CatmullRomInterpolator>& interpolators, int numChannels)
{
    if (interpolators.isEmpty())
        return true;

    // Answers false even if every history is silent, since the next fit() would replace this set.
    if (interpolators.size() != numChannels)
        return false;

    for (const auto* interpolator : interpolators)
        if (! interpolator->hasSilentHistory())
            return false;

    return true;
}
} // namespace

void Oversampler::setup (double hostSampleRate, int newFactor)
{
    bool rateChanged = false;

    // NaN on either side counts as a change.
    if (! (hostSampleRate == sampleRate))
    {
        sampleRate = hostSampleRate;
        rateChanged = true;
    }

    // factor starts at 0, so a first call with factor 1 still goes through update().
    if (newFactor != factor)
    {
        // factor itself must keep its old value here: update() compares the two to decide whether
        // the ratios need choosing again.
        requestedFactor = newFactor;
        update();
    }
    else if (rateChanged)
    {
        update();
    }
}

void Oversampler::update()
{
    if (requestedFactor != factor)
    {
        factor = requestedFactor;

        switch (factor)
        {
            case 1:
                upRatio = 1.0;
                downRatio = 1.0;
                break;
            case 2:
                upRatio = 0.5;
                downRatio = 2.0;
                break;
            case 4:
                upRatio = 0.25;
                downRatio = 4.0;
                break;
            case 8:
                upRatio = 0.125;
                downRatio = 8.0;
                break;
            case 16:
                upRatio = 0.0625;
                downRatio = 16.0;
                break;
            case 32:
                upRatio = 0.03125;
                downRatio = 32.0;
                break;
            default: break; // unsupported factors keep the ratios in force
        }

        // The down direction takes up the phase of the new ratio (see
        // downStartPosition); the history stays.
        for (auto* interpolator : downInterpolators)
            interpolator->setPosition (downStartPosition());
    }

    // Outside the factor test, so that a change of host rate alone gets here too: factor 4 at
    // 48000 gives 192000.
    oversampledRate = (double) factor * sampleRate;
    changed = true;
}

void Oversampler::reset()
{
    for (auto* interpolator : upInterpolators)
        interpolator->reset();

    for (auto* interpolator : downInterpolators)
        interpolator->reset (downStartPosition());
}

bool Oversampler::hasSilentHistory (int numChannels) const noexcept
{
    return silentOrAbsent (upInterpolators, numChannels) && silentOrAbsent (downInterpolators, numChannels);
}

bool Oversampler::downReadsWholeGroupsOfFour (int numChannels) const noexcept
{
    if (downRatio != 4.0 || downInterpolators.size() != numChannels)
        return false;

    for (const auto* interpolator : downInterpolators)
        if (! interpolator->readsWholeGroupsOfFour())
            return false;

    return true;
}

void Oversampler::prepareChannels (int numChannels)
{
    fit (upInterpolators, numChannels, 1.0);
    fit (downInterpolators, numChannels, downStartPosition());
}

void Oversampler::fitToBlock (int numChannels)
{
    prepareChannels (numChannels);

    // A shorter block keeps the allocation it has. Every sample is written by
    // the up-interpolation right after, so nothing is cleared first.
    workBuffer->setSize (hostBuffer->getNumChannels(), hostBuffer->getNumSamples() * factor, false, false, true);
}

void Oversampler::upsample()
{
    const auto numChannels = hostBuffer->getNumChannels();
    fitToBlock (numChannels);

    // Read after fitToBlock(), which sets this length: 512 host samples at factor 4 make 2048
    // outputs, each advancing 0.25 of an input sample.
    const auto count = workBuffer->getNumSamples();

    // Unchecked access relies on fitToBlock() having made exactly numChannels interpolators.
    for (int channel = 0; channel < numChannels; ++channel)
        upInterpolators.getUnchecked (channel)->process (upRatio, hostBuffer->getWritePointer (channel),
                                                         workBuffer->getWritePointer (channel), count);
}

void Oversampler::downsample()
{
    const auto numChannels = workBuffer->getNumChannels();
    // Counts outputs, not inputs: at ratio 4, 512 of them use up 2048 work samples.
    const auto count = hostBuffer->getNumSamples();

    // Already in place after upsample(); an oversampler used only in this
    // direction fits its interpolators here.
    fit (downInterpolators, numChannels, downStartPosition());

    for (int channel = 0; channel < numChannels; ++channel)
        downInterpolators.getUnchecked (channel)->process (downRatio, workBuffer->getWritePointer (channel),
                                                           hostBuffer->getWritePointer (channel), count);
}
} // namespace DSP
