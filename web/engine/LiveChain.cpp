/*
 * Runs the stem chain block by block: the caller fills the input buffers, calls process, then
 * reads output, which picks the mix or a stem at that moment. Each parameter change rebuilds the
 * chain's settings from the full set of values.
 */
#include "LiveChain.h"

#include <cmath>

namespace Web
{
LiveChain::LiveChain (double sampleRate, int numChannels, int maxBlockSize)
    : chain (ProcessingChain::Settings::fromParameterValues (parameters.values()), true),
      inputs (numChannels, maxBlockSize)
{
    chain.prepare (sampleRate, maxBlockSize, numChannels);
}

void LiveChain::set (size_t index, float value)
{
    if (index >= Parameters::count)
        return;

    parameters.set (Parameters::all[index].index, value);
    chain.setSettings (ProcessingChain::Settings::fromParameterValues (parameters.values()));
}

const float* LiveChain::output (int channel) const noexcept
{
    const auto& stem = listening == 1 ? chain.getPops() : listening == 2 ? chain.getGhosts() : chain.getMix();
    return stem.getReadPointer (channel);
}

void LiveChain::process (int numSamples)
{
    float peak = 0.0f;

    for (int channel = 0; channel < inputs.getNumChannels(); ++channel)
        peak = juce::jmax (peak, inputs.getMagnitude (channel, 0, numSamples));

    // Scaling the peak saves a second pass: 0.5 with a trim gain of 2 gives 1.0, so 0 dB. Silence
    // skips the logarithm of zero.
    const auto trimmedPeak = peak * ProcessingChain::trimGain (chain.getSettings().trimInput);
    keyDb = trimmedPeak > 0.0f ? 20.0f * std::log10 (trimmedPeak) : -200.0f;

    chain.process (inputs, numSamples);
}
} // namespace Web
