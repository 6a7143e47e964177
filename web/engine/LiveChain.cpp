#include "LiveChain.h"

#include "dsp/Decibels.h"

#include <cmath>

namespace Web
{
LiveChain::LiveChain (double sampleRate, int numChannels, int maxBlockSize)
{
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = Parameters::all[i].defaultValue;

    settings = ProcessingChain::Settings::fromParameterValues (held);

    for (auto& buffer : buffers)
        buffer.setSize (numChannels, maxBlockSize);

    chain.prepare (sampleRate, settings.hq, maxBlockSize, numChannels, true);
}

void LiveChain::set (size_t index, float value)
{
    if (index >= held.size())
        return;

    held[index] = Parameters::hostValue (Parameters::all[index], value);
    settings = ProcessingChain::Settings::fromParameterValues (held);
}

void LiveChain::process (int numSamples)
{
    const auto numChannels = buffers[0].getNumChannels();
    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        peak = juce::jmax (peak, buffers[0].getMagnitude (channel, 0, numSamples));

        for (size_t stem = 1; stem < buffers.size(); ++stem)
            buffers[stem].copyFrom (channel, 0, buffers[0], channel, 0, numSamples);
    }

    const auto trim = settings.trimInput != 0.0f ? DSP::Decibels::decibelsToGain (settings.trimInput) : 1.0f;
    keyDb = peak * trim > 0.0f ? 20.0f * std::log10 (peak * trim) : -200.0f;

    // The host's buffers for this block: exactly numSamples long.
    const auto block = [&] (size_t i)
    {
        return juce::AudioBuffer<float> (buffers[i].getArrayOfWritePointers(), numChannels, numSamples);
    };

    auto mix = block (0), pops = block (1), ghosts = block (2);
    chain.process (mix, settings, &pops, &ghosts);
}

void LiveChain::reset()
{
    chain.reset();
}

bool LiveChain::gateIsOpen() const noexcept
{
    const auto& gates = chain.getGateBank().getGates();
    return ! gates.isEmpty() && gates.getUnchecked (0)->getState() > 0.5f;
}
} // namespace Web
