// The output depends only on the input and on when parameters change, never
// on how the host cuts the stream into blocks: every partition of the test
// material (blocks of 1 sample to 8192, fixed and irregular) gives the same
// bits as blocks of 512, through processBlock and through the renderer's
// processBlockWithStems, from the first sample on.

#include <Material.h>
#include <Partitions.h>
#include <PluginProcessor.h>
#include <TestHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A parameter change at a sample of the stream (normalised value).
struct Change
{
    int at;
    const char* id;
    float value;
};

struct Scenario
{
    const char* name;
    std::vector<Change> changes;
};

const Scenario scenarios[] {
    { "defaults", {} },
    { "threshold -20 dB, HQ off, release 250 ms",
      { { 0, "gateThr", 0.75f }, { 0, "hq", 0.0f }, { 0, "gateRel", 1.0f }, { 0, "mixGhosts", 0.0f } } },
    { "automation: threshold, HQ, trims, mix and Bypass move",
      { { 0, "gateThr", 0.75f }, { 0, "mixGhosts", 0.2f },
        { 20000, "hq", 0.0f }, { 20001, "trimInput", 0.7f },
        { 90001, "bypassed", 1.0f }, { 100003, "bypassed", 0.0f },
        { 150000, "hq", 1.0f }, { 150000, "gateRel", 0.3f }, { 210007, "trimOut", 0.4f },
        { 260000, "clipOutput", 0.0f }, { 300000, "mixPops", 0.5f } } },
};

juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const char* id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
            return *ranged;

    throw std::runtime_error (id);
}

// The blocks of a partition, further split where a parameter changes.
std::vector<int> blocksWithChanges (const TestPartitions::Partition& partition, const Scenario& scenario, int total)
{
    std::vector<int> cuts;
    for (const auto& change : scenario.changes)
        cuts.push_back (change.at);

    return TestPartitions::blocks (partition, (std::size_t) total, cuts);
}

enum class Path { processBlock, withStems };

// The material through a new processor in the given blocks: the output, and
// with stems the Pops and Ghosts stems after it.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const Scenario& scenario,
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
                parameter (processor, change.id).setValueNotifyingHost (change.value);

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
                     + std::to_string (actual.getSample (c, i)) + " instead of " + std::to_string (expected.getSample (c, i));
    return {};
}
} // namespace

TEST (Partitions, EveryPartitionGivesTheSameBits)
{
    const TestPartitions::Partition reference { "512", { 512 } };

    for (const auto& piece : TestMaterial::pieces())
    {
        const auto n = piece.audio.getNumSamples();

        for (const auto& scenario : scenarios)
        {
            for (const auto path : { Path::processBlock, Path::withStems })
            {
                SCOPED_TRACE (piece.name + ", " + scenario.name + (path == Path::withStems ? ", with stems" : ""));
                const auto expected = render (piece.audio, scenario, blocksWithChanges (reference, scenario, n), path);
                ASSERT_NE (firstDifference (piece.audio, expected, 2), "") << "the scenario must change the signal";

                for (const auto& partition : TestPartitions::all())
                {
                    const auto actual = render (piece.audio, scenario, blocksWithChanges (partition, scenario, n), path);
                    EXPECT_EQ (firstDifference (expected, actual), "") << "blocks of " << partition.name;
                }
            }
        }
    }
}
