#pragma once

#include "ProcessingChain.h"

#include <array>

namespace Render
{
/** The processing chain for the mix and, optionally, the two stems: what
    chains with the same settings but Ghosts at 0 (the Pops stem) and Pops at
    0 (the Ghosts stem) would give. One chain makes all three (one gate pass
    feeds the three mixes). It gets every block as a host would give it: in
    place, at the file's rate and the chosen block size, the last block
    possibly shorter. The settings stay for the whole render. */
class StemProcessors
{
public:
    StemProcessors (const ProcessingChain::Settings& settings, bool withStems);

    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Runs numSamples of input (at most the block size) through the chain. */
    void process (const juce::AudioBuffer<float>& input, int numSamples);

    bool hasStems() const noexcept { return withStems; }
    const ProcessingChain::Settings& getSettings() const noexcept { return settings; }

    /** The latest block's output of each (valid up to numSamples). */
    const juce::AudioBuffer<float>& getMix() const noexcept    { return outputs[0]; }
    const juce::AudioBuffer<float>& getPops() const noexcept   { return outputs[1]; }
    const juce::AudioBuffer<float>& getGhosts() const noexcept { return outputs[2]; }

private:
    ProcessingChain::Settings settings;
    bool withStems;
    ProcessingChain chain;
    std::array<juce::AudioBuffer<float>, 3> outputs;   // mix, Pops, Ghosts
};
} // namespace Render
