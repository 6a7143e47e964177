/*
 * Feeds the same input to one processor or to three that differ only in their mix settings. After
 * construction, prepare must run before the first process call, since it sizes the buffers. Each
 * call overwrites the outputs, so they have to be read before the next block. Without stems, slots
 * 1 and 2 stay null and are skipped.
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

    // Applied after the preset, so that values from the command line win over it.
    applyParameters (processor, values);
}

StemProcessors::StemProcessors (const juce::MemoryBlock& preset, const ParameterValues& values, bool stems)
    : withStems (stems)
{
    for (size_t i = 0; i < (withStems ? 3u : 1u); ++i)
    {
        processors[i] = std::make_unique<QuillanthorpeAudioProcessor>();
        configureProcessor (*processors[i], preset, values);
    }

    if (withStems)
    {
        // Set last, so that neither the preset nor the command line can bring the muted part back.
        setParameter (*processors[1], "mixGhosts", 0.0f);
        setParameter (*processors[2], "mixPops", 0.0f);
    }
}

void StemProcessors::prepare (double sampleRate, int blockSize, int numChannels)
{
    for (size_t i = 0; i < processors.size(); ++i)
    {
        if (processors[i] == nullptr)
            continue;

        processors[i]->setNonRealtime (true);
        processors[i]->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processors[i]->prepareToPlay (sampleRate, blockSize);
        // Sized once for a full block; process copies into it without resizing, so numSamples must
        // not exceed blockSize.
        outputs[i].setSize (numChannels, blockSize);
    }
}

void StemProcessors::process (const juce::AudioBuffer<float>& input, int numSamples)
{
    for (size_t i = 0; i < processors.size(); ++i)
    {
        if (processors[i] == nullptr)
            continue;

        // The processor works in place, so each one needs its own fresh copy of the input.
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            outputs[i].copyFrom (channel, 0, input, channel, 0, numSamples);

        // The host's buffer for this block: exactly numSamples long.
        juce::AudioBuffer<float> block (outputs[i].getArrayOfWritePointers(), outputs[i].getNumChannels(), numSamples);
        // The buffer is shared, so events left by one processor must not reach the next.
        midi.clear();
        processors[i]->processBlock (block, midi);
    }
}
} // namespace Render
