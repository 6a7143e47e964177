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

    if (length == 0)
        return;

    // A key flagged clear has magnitude 0 throughout. Asked before the buffer is
    // taken for writing, since the key may be the buffer itself.
    const auto numKeyChannels = key.hasBeenCleared() ? 0 : key.getNumChannels();
    const auto* const* keyChannels = key.getArrayOfReadPointers();
    auto* const* channels = buffer.getArrayOfWritePointers();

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
