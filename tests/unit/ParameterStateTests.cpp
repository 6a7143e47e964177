// ParameterState, which the renderer and the web engine keep instead of a
// processor, against the processor itself: the same values set as hosts set
// them, the same chunks restored (every chunk of the state fuzzer's corpus,
// on a fresh state and on one moved off its defaults), the same bytes saved
// and the same settings for the chain, bit for bit.
#include <PluginProcessor.h>
#include <state/ParameterState.h>

#include <gtest/gtest.h>

#include <random>
#include <TestHelpers.h>

namespace
{
using TestHelpers::bitsOf;

void expectSame (QuillanthorpeAudioProcessor& processor, const ParameterState& state, const std::string& what)
{
    for (size_t i = 0; i < Parameters::count; ++i)
        EXPECT_EQ (bitsOf (state.getNormalised (i)), bitsOf (processor.getParameters()[(int) i]->getValue()))
            << what << ": " << Parameters::all[i].id;

    const auto expected = processor.currentSettings();
    const auto actual = ProcessingChain::Settings::fromParameterValues (state.values());
    EXPECT_EQ (actual.bypassed, expected.bypassed) << what;
    EXPECT_EQ (actual.hq, expected.hq) << what;
    EXPECT_EQ (actual.clipOutput, expected.clipOutput) << what;

    for (const auto& [a, b] : { std::pair { actual.trimInput, expected.trimInput },
                                { actual.gateThr, expected.gateThr },
                                { actual.gateRel, expected.gateRel },
                                { actual.mixPops, expected.mixPops },
                                { actual.mixGhosts, expected.mixGhosts },
                                { actual.trimOut, expected.trimOut } })
        EXPECT_EQ (bitsOf (a), bitsOf (b)) << what << ": the chain's settings";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, state.save()) << what << ": the state chunk";
}

// A value a host might send: within the range, beyond it, or not a number.
float hostileValue (std::mt19937& rng, const Parameters::Definition& parameter)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto width = parameter.maximum - parameter.minimum;

    switch (rng() % 6)
    {
        case 0: return parameter.minimum - width * unit (rng);
        case 1: return parameter.maximum + width * unit (rng);
        case 2: return parameter.minimum;
        case 3: return parameter.maximum;
        default: return parameter.minimum + width * unit (rng);
    }
}
} // namespace

TEST (ParameterState, SetsValuesAsAHostSetsTheProcessorsParameters)
{
    QuillanthorpeAudioProcessor processor;
    ParameterState state;
    expectSame (processor, state, "defaults");

    std::mt19937 rng (11);

    for (int round = 0; round < 2000; ++round)
    {
        const auto& parameter = Parameters::all[rng() % Parameters::count];
        const auto value = hostileValue (rng, parameter);
        auto* hostParameter = dynamic_cast<juce::RangedAudioParameter*> (
            processor.getParameters()[(int) Parameters::indexOf (parameter.index)]);
        hostParameter->setValueNotifyingHost (hostParameter->convertTo0to1 (value));
        state.set (parameter.index, value);
        expectSame (processor, state, std::string ("set ") + parameter.id + " " + std::to_string (value));

        EXPECT_EQ (bitsOf (state.reported (parameter.index)),
                   bitsOf (hostParameter->convertFrom0to1 (hostParameter->getValue())))
            << parameter.id << " as a host reads it back";
    }
}

TEST (ParameterState, RestoresEveryCorpusChunkAsTheProcessorDoes)
{
    int chunks = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (QUILLANTHORPE_STATE_CORPUS), false, "*"))
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (entry.getFile().loadFileAsData (chunk));
        const auto name = entry.getFile().getFileName().toStdString();

        for (const bool moved : { false, true })
        {
            QuillanthorpeAudioProcessor processor;
            ParameterState state;

            // Off the defaults first, so that what a chunk leaves alone shows.
            if (moved)
            {
                for (size_t i = 0; i < Parameters::count; ++i)
                {
                    const auto normalised = 0.1f + 0.08f * (float) i;
                    processor.getParameters()[(int) i]->setValueNotifyingHost (normalised);
                    state.setNormalised (i, normalised);
                }
            }

            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            state.restore (chunk.getData(), (int) chunk.getSize());
            expectSame (processor, state, name + (moved ? " (moved)" : ""));
        }

        ++chunks;
    }

    EXPECT_GT (chunks, 50) << "the corpus holds the chunks";
}
