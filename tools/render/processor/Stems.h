#pragma once

#include "cli/Options.h"
#include "PluginProcessor.h"

namespace Render
{
/** Configures a processor as a host restoring a preset and then moving
    controls would: the preset chunk (if any) through setStateInformation, then
    each value given on the command line. */
void configureProcessor (QuillanthorpeAudioProcessor& processor, const juce::MemoryBlock& preset,
                         const ParameterValues& values);

/** The plug-in's processor for the mix and, optionally, the two stems: what
    processors with the same settings but Ghosts at 0 (the Pops stem) and Pops
    at 0 (the Ghosts stem) would give. One processor makes all three
    (processBlockWithStems: one gate pass feeds the three mixes). It gets every
    block as a host would give it: in place, at the file's rate and the chosen
    block size, the last block possibly shorter. */
class StemProcessors
{
public:
    StemProcessors (const juce::MemoryBlock& preset, const ParameterValues& values, bool withStems);

    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Runs numSamples of input (at most the block size) through the processor. */
    void process (const juce::AudioBuffer<float>& input, int numSamples);

    bool hasStems() const noexcept { return withStems; }

    QuillanthorpeAudioProcessor& getMixProcessor() noexcept { return processor; }

    /** The latest block's output of each processor (valid up to numSamples). */
    const juce::AudioBuffer<float>& getMix() const noexcept    { return outputs[0]; }
    const juce::AudioBuffer<float>& getPops() const noexcept   { return outputs[1]; }
    const juce::AudioBuffer<float>& getGhosts() const noexcept { return outputs[2]; }

private:
    bool withStems;
    QuillanthorpeAudioProcessor processor;
    std::array<juce::AudioBuffer<float>, 3> outputs;   // mix, Pops, Ghosts
    juce::MidiBuffer midi;
};
} // namespace Render
