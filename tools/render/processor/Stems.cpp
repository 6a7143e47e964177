/*
 * Runs audio blocks through one plug-in processor and keeps the latest mix and, if asked for, both
 * stems. Settings are applied at construction; prepare must then size the buffers before the first
 * process call. Each call overwrites the previous block's results.
 */
#include "Stems.h"

#include "Settings.h"

namespace Render
{
void configureProcessor (QuillanthorpeAudioProcessor& processor, const juce::MemoryBlock& preset,
                         const ParameterValues& values)
{
    if (! preset.isEmpty())
        processor.setStateInformation (preset.getData(), (int) preset.getSize());

    // Applied after the preset so that command line values win over restored ones.
    applyParameters (processor, values);
}

StemProcessors::StemProcessors (const juce::MemoryBlock& preset, const ParameterValues& values, bool stems)
    : withStems (stems)
{
    configureProcessor (processor, preset, values);
}

void StemProcessors::prepare (double sampleRate, int blockSize, int numChannels)
{
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (auto& output : outputs)
        output.setSize (numChannels, blockSize);
}

void StemProcessors::process (const juce::AudioBuffer<float>& input, int numSamples)
{
    // The processor works in place, so each output first receives its own copy of the input.
    // Without stems, the other two buffers are left untouched.
    for (size_t i = 0; i < (withStems ? 3u : 1u); ++i)
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            outputs[i].copyFrom (channel, 0, input, channel, 0, numSamples);

    // The host's buffers for this block: exactly numSamples long, each
    // holding the input.
    const auto block = [&] (size_t i)
    {
        // This buffer refers to the output's memory without owning it, so results land directly in
        // outputs. A final block of 100 samples in a 512 sample buffer is presented as 100 long.
        return juce::AudioBuffer<float> (outputs[i].getArrayOfWritePointers(), outputs[i].getNumChannels(), numSamples);
    };

    auto mix = block (0);
    midi.clear();

    if (withStems)
    {
        auto pops = block (1);
        auto ghosts = block (2);
        processor.processBlockWithStems (mix, pops, ghosts);
    }
    else
    {
        processor.processBlock (mix, midi);
    }
}
} // namespace Render
