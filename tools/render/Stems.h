#pragma once

#include "Options.h"
#include "PluginProcessor.h"

namespace Render
{
/** Configures a processor as a host restoring a preset and then moving
    controls would: the preset chunk (if any) through setStateInformation, then
    each value given on the command line. */
void configureProcessor (QuillanthorpeAudioProcessor& processor, const juce::MemoryBlock& preset,
                         const ParameterValues& values);

/** The plug-in's processor for the mix and, optionally, two more with the same
    settings but Ghosts at 0 (the Pops stem) and Pops at 0 (the Ghosts stem).
    Each gets every block as a host would give it: in place, at the file's rate
    and the chosen block size, the last block possibly shorter. */
class StemProcessors
{
public:
    StemProcessors (const juce::MemoryBlock& preset, const ParameterValues& values, bool withStems);

    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Runs numSamples of input (at most the block size) through each processor. */
    void process (const juce::AudioBuffer<float>& input, int numSamples);

    bool hasStems() const noexcept { return withStems; }

    QuillanthorpeAudioProcessor& getMixProcessor() noexcept { return *processors[0]; }

    /** The latest block's output of each processor (valid up to numSamples). */
    const juce::AudioBuffer<float>& getMix() const noexcept    { return outputs[0]; }
    const juce::AudioBuffer<float>& getPops() const noexcept   { return outputs[1]; }
    const juce::AudioBuffer<float>& getGhosts() const noexcept { return outputs[2]; }

private:
    bool withStems;
    std::array<std::unique_ptr<QuillanthorpeAudioProcessor>, 3> processors;
    std::array<juce::AudioBuffer<float>, 3> outputs;
    juce::MidiBuffer midi;
};
} // namespace Render
