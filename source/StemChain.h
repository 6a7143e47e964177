#pragma once

#include "ProcessingChain.h"

#include <array>

/** The processing chain for the mix and, optionally, the two stems: what
    chains with the same settings but Ghosts at 0 (the Pops stem) and Pops at
    0 (the Ghosts stem) would give. One chain makes all three (one gate pass
    feeds the three mixes). It gets every block as a host would give it: in
    place, in buffers of its own, the input copied in. The renderer runs a
    file through it; the web engine runs files and playback through it. */
class StemChain
{
public:
    StemChain (const ProcessingChain::Settings& settings, bool withStems);

    /** Everything made for blocks of up to maximumBlockSize samples of
        numChannels channels (see ProcessingChain::prepare). */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Back to the state endless silence leaves. */
    void reset();

    /** The settings for the next blocks, as a host changes parameters. */
    void setSettings (const ProcessingChain::Settings& newSettings) noexcept { settings = newSettings; }

    /** Runs numSamples of input (at most the block size) through the chain. */
    void process (const juce::AudioBuffer<float>& input, int numSamples);

    bool hasStems() const noexcept { return withStems; }
    const ProcessingChain::Settings& getSettings() const noexcept { return settings; }
    const ProcessingChain& getChain() const noexcept { return chain; }

    /** The latest block's output of each (valid up to numSamples). */
    const juce::AudioBuffer<float>& getMix() const noexcept { return outputs[0]; }
    const juce::AudioBuffer<float>& getPops() const noexcept { return outputs[1]; }
    const juce::AudioBuffer<float>& getGhosts() const noexcept { return outputs[2]; }

private:
    ProcessingChain::Settings settings;
    bool withStems;
    ProcessingChain chain;
    std::array<juce::AudioBuffer<float>, 3> outputs; // mix, Pops, Ghosts
};
