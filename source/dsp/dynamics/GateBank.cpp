#include "GateBank.h"

namespace DSP::Dynamics
{
namespace
{
// The largest magnitude at one sample across the channels, as
// AudioBuffer::getMagnitude (i, 1) gives it (a NaN sample never wins), without
// its per-call range search.
float magnitudeAt (const float* const* channels, int numChannels, int sample) noexcept
{
    float magnitude = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto value = std::abs (channels[channel][sample]);

        if (magnitude < value)
            magnitude = value;
    }

    return magnitude;
}
} // namespace

void GateBank::process (AudioSampleBuffer& buffer, const AudioSampleBuffer& key)
{
    const auto numChannels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();

    prepareGates (numChannels);
    applySettings();
    gainsWithinUnity = false;

    if (length == 0)
        return;

    // A key flagged clear has magnitude 0 throughout. Asked before the buffer is
    // taken for writing, since the key may be the buffer itself.
    const auto numKeyChannels = key.hasBeenCleared() ? 0 : key.getNumChannels();
    const auto* const* keyChannels = key.getArrayOfReadPointers();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // The gains are then never NaN, so multiplying in another schedule than
    // processSample's cannot change which NaN a sample ends up with.
    if (linked && ! gates.isEmpty() && gatesAreIdentical() && gates.getUnchecked (0)->keepsStateInRange())
    {
        // The state then stays between 0 and 1, and so does every gain above
        // a floor gain of at most 1.
        gainsWithinUnity = gates.getUnchecked (0)->getFloorGain() <= 1.0f;
        processLinked (channels, numChannels, keyChannels, numKeyChannels, length);
        return;
    }

    for (int i = 0; i < length; ++i)
    {
        const auto linkedKey = linked ? magnitudeAt (keyChannels, numKeyChannels, i) : 0.0f;

        for (int j = 0; j < numChannels; ++j)
        {
            const auto x = channels[j][i];
            const auto keySample = linked ? linkedKey : keyChannels[j][i];
            channels[j][i] = gates.getUnchecked (j)->processSample (x, keySample);
        }
    }
}

bool GateBank::computeLinkedGains (const float* keys, float* gains, int numChannels, int length) noexcept
{
    prepareGates (numChannels);
    applySettings();

    if (! (linked && length > 0 && ! gates.isEmpty() && gatesAreIdentical()))
        return false;

    auto& leader = *gates.getUnchecked (0);

    if (! (leader.keepsStateInRange() && leader.getFloorGain() >= 0.0f && leader.getFloorGain() <= 1.0f))
        return false;

    leader.computeGains (keys, gains, length);

    for (int j = 1; j < numChannels; ++j)
        *gates.getUnchecked (j) = leader;

    gainsWithinUnity = true;
    return true;
}

void GateBank::reset() noexcept
{
    for (auto* gate : gates)
        gate->reset();
}

bool GateBank::processSilence (int numChannels, int numSamples) noexcept
{
    prepareGates (numChannels);
    applySettings();
    gainsWithinUnity = false;

    for (const auto* gate : gates)
        if (! (gate->keepsStateInRange() && std::isfinite (gate->getFloorGain())))
            return false;

    if (gates.isEmpty())
        return true;

    // Gates holding the same bits take the same steps: one of them is enough.
    if (gatesAreIdentical())
    {
        auto& leader = *gates.getUnchecked (0);
        leader.advanceInSilence (numSamples);

        for (int j = 1; j < gates.size(); ++j)
            *gates.getUnchecked (j) = leader;

        return true;
    }

    for (auto* gate : gates)
        gate->advanceInSilence (numSamples);

    return true;
}

bool GateBank::gatesAreIdentical() const noexcept
{
    for (int j = 1; j < gates.size(); ++j)
        if (! gates.getUnchecked (j)->isIdenticalTo (*gates.getUnchecked (0)))
            return false;

    return true;
}

// Linked gates that hold identical bits receive identical keys, so their
// states and gains evolve identically: one recursion (gate 0's) yields the gain
// sequence of every channel. The work runs in chunks: the linked keys of a
// chunk first (read before any sample of the chunk is written, as key may be
// buffer itself), then the gains, then each channel multiplied by them. The
// other gates finally take gate 0's state, which is where their own per-sample
// recursions would have brought them.
void GateBank::processLinked (float* const* channels, int numChannels, const float* const* keyChannels,
                              int numKeyChannels, int length) noexcept
{
    constexpr int chunkSize = 256;
    float keys[chunkSize];
    float gains[chunkSize];
    auto& leader = *gates.getUnchecked (0);

    for (int start = 0; start < length; start += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, length - start);

        // The largest magnitude across the key's channels, channel by channel,
        // as magnitudeAt takes it: a NaN never wins, no channel gives 0.
        for (int i = 0; i < count; ++i)
            keys[i] = 0.0f;

        for (int channel = 0; channel < numKeyChannels; ++channel)
        {
            const auto* k = keyChannels[channel] + start;

            for (int i = 0; i < count; ++i)
            {
                const auto value = std::abs (k[i]);
                keys[i] = keys[i] < value ? value : keys[i];
            }
        }

        leader.computeGains (keys, gains, count);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* d = channels[channel] + start;

            for (int i = 0; i < count; ++i)
                d[i] = gains[i] * d[i];
        }
    }

    for (int j = 1; j < numChannels; ++j)
        *gates.getUnchecked (j) = leader;
}

void GateBank::prepareGates (int numChannels)
{
    if (! gates.isEmpty() && gates.size() != numChannels)
        gates.clear();

    if (gates.isEmpty())
    {
        for (int i = 0; i < numChannels; ++i)
            gates.add (new Templates::MonoGate())->reset();

        settingsChanged = true;
    }
}

void GateBank::applySettings()
{
    if (! settingsChanged || gates.isEmpty())
        return;

    for (auto* gate : gates)
    {
        gate->setSampleRate (sampleRate);
        gate->setAttack (attackMs);
        gate->setRelease (releaseMs);
        gate->setThreshold (thresholdDb);
        gate->setFloor (floorDb);
    }

    settingsChanged = false;
}
} // namespace DSP::Dynamics
