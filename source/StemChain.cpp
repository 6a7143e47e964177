/*
 * Copies each input block into its own buffers and has one chain overwrite them in place, so
 * prepare must have sized those buffers first.
 */
#include "StemChain.h"

StemChain::StemChain (const ProcessingChain::Settings& s, bool stems) : settings (s), withStems (stems) {}

void StemChain::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    chain.prepare (sampleRate, settings.hq, maximumBlockSize, numChannels, withStems);

    for (auto& output : outputs)
        output.setSize (numChannels, maximumBlockSize);
}

void StemChain::reset() { chain.reset(); }

void StemChain::process (const juce::AudioBuffer<float>& input, int numSamples)
{
    // The input needs the channel count given to prepare: this fills only the input's channels,
    // while the views below span every prepared one.
    for (size_t i = 0; i < (withStems ? 3u : 1u); ++i)
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            outputs[i].copyFrom (channel, 0, input, channel, 0, numSamples);

    // The host's buffers for this block: exactly numSamples long, each
    // holding the input.
    const auto block = [&] (size_t i)
    {
        // Refers to the samples in outputs without copying them, so what the chain writes is what
        // getMix, getPops and getGhosts return.
        return juce::AudioBuffer<float> (outputs[i].getArrayOfWritePointers(), outputs[i].getNumChannels(), numSamples);
    };

    auto mix = block (0);

    if (withStems)
    {
        auto pops = block (1);
        auto ghosts = block (2);
        chain.process (mix, settings, &pops, &ghosts);
    }
    else
    {
        chain.process (mix, settings);
    }
}
