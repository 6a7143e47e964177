// The output depends only on the input and on when parameters change, never
// on how the host cuts the stream into blocks: every partition of the test
// material (blocks of 1 sample to 65536, fixed and irregular) gives the same
// bits as blocks of 512, through processBlock and through the renderer's
// processBlockWithStems, from the first sample on.

#include <Material.h>
#include <Partitions.h>
#include <PluginProcessor.h>
#include <TestHelpers.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum class Path
{
    processBlock,
    withStems
};

// The material through a new processor in the given blocks: the output, and
// with stems the Pops and Ghosts stems after it.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const TestPartitions::Scenario& scenario,
                                 const std::vector<int>& blocks, Path path)
{
    QuillanthorpeAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;

    const int n = input.getNumSamples();
    juce::AudioBuffer<float> output (6, n);
    for (int c = 0; c < 6; ++c)
        output.copyFrom (c, 0, input, c % 2, 0, n);

    int position = 0;
    for (auto size : blocks)
    {
        for (const auto& change : scenario.changes)
            if (change.at == position)
                processor.getParameters()[change.index]->setValueNotifyingHost (change.value);

        juce::AudioBuffer<float> mix (output.getArrayOfWritePointers(), 2, position, size);

        if (path == Path::processBlock)
        {
            processor.processBlock (mix, midi);
        }
        else
        {
            juce::AudioBuffer<float> pops (output.getArrayOfWritePointers() + 2, 2, position, size);
            juce::AudioBuffer<float> ghosts (output.getArrayOfWritePointers() + 4, 2, position, size);
            processor.processBlockWithStems (mix, pops, ghosts);
        }

        position += size;
    }

    if (path == Path::processBlock)
        output.setSize (2, n, true);

    return output;
}

// The first sample whose bits differ, over the first numChannels channels
// (all of expected's when -1); empty when there is none.
std::string firstDifference (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual,
                             int numChannels = -1)
{
    for (int c = 0; c < (numChannels < 0 ? expected.getNumChannels() : numChannels); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (! TestHelpers::sameBits (expected.getSample (c, i), actual.getSample (c, i)))
                return "channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": "
                    + std::to_string (actual.getSample (c, i)) + " instead of "
                    + std::to_string (expected.getSample (c, i));
    return {};
}
} // namespace

TEST (Partitions, EveryPartitionGivesTheSameBits)
{
    for (const auto& piece : TestMaterial::pieces())
    {
        const auto n = piece.audio.getNumSamples();

        for (const auto& scenario : TestPartitions::scenarios())
        {
            for (const auto path : { Path::processBlock, Path::withStems })
            {
                SCOPED_TRACE (piece.name + ", " + scenario.name + (path == Path::withStems ? ", with stems" : ""));
                const auto expected =
                    render (piece.audio, scenario,
                            TestPartitions::blocks (TestPartitions::reference(), scenario, (std::size_t) n), path);
                ASSERT_NE (firstDifference (piece.audio, expected, 2), "") << "the scenario must change the signal";

                for (const auto& partition : TestPartitions::all())
                {
                    const auto actual = render (piece.audio, scenario,
                                                TestPartitions::blocks (partition, scenario, (std::size_t) n), path);
                    EXPECT_EQ (firstDifference (expected, actual), "") << "blocks of " << partition.name;
                }
            }
        }
    }
}
