// processBlockWithStems against three processors of their own (the mix, the
// mix with Ghosts at 0, the mix with Pops at 0), bit for bit, block by block:
// HQ on and off, trims, gains and clipping on and off, uneven blocks, a
// silent block, and a block with infinities and NaN (the separate passes).
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <InstructionSets.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <TestHelpers.h>

namespace
{
using Settings = std::map<std::string, float>; // parameter ID -> plain value

// Takes plain values, as a user would read them. Parameters that settings doesn't name keep their
// current value, and an ID that matches no parameter is skipped without an error.
void applySettings (QuillanthorpeAudioProcessor& processor, const Settings& settings)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // The host-facing setter wants 0 to 1, so the plain value goes through the parameter's own
        // range first.
        if (ranged != nullptr && settings.count (ranged->paramID.toStdString()) != 0)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (settings.at (ranged->paramID.toStdString())));
    }
}

// Drum-like blocks: hits decaying into quiet noise; block 5 is silent and
// block 9 carries an infinity and a NaN.
juce::AudioBuffer<float> makeBlock (int index, int length, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> block (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            // The envelope restarts every 700 samples and starts further in with each block: block
            // 1 begins at exp (-0.37), about 0.69, and block 2 at exp (-0.74), about 0.48.
            const auto decay = std::exp (-0.01f * (float) ((index * 37 + i) % 700));
            // The peak is about 0.9 and the tail falls to about 0.003. The silent block draws
            // nothing from rng, so changing which block is silent changes the noise of those after
            // it.
            block.setSample (c, i, index == 5 ? 0.0f : (0.9f * decay + 0.002f) * noise (rng));
        }

    // One bad value per channel, at different samples. Index 7 needs a block of at least eight
    // samples.
    if (index == 9)
    {
        block.setSample (0, 3, std::numeric_limits<float>::infinity());
        block.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
    }

    return block;
}
} // namespace

TEST (Stems, EachStemIsAProcessorWithTheOtherGainAtZero)
{
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        // An empty case runs the defaults. In the last one both gains are already 0, so all three
        // expectations come from equal settings.
        const std::vector<Settings> cases {
            Settings {},
            Settings { { "hq", 0.0f } },
            Settings { { "trimInput", 6.0f },
                       { "gateThr", -30.0f },
                       { "gateRel", 50.0f },
                       { "mixPops", 0.7f },
                       { "mixGhosts", 0.3f },
                       { "trimOut", 9.0f } },
            Settings { { "hq", 0.0f },
                       { "mixPops", 0.5f },
                       { "mixGhosts", 1.0f },
                       { "clipOutput", 0.0f },
                       { "trimOut", 12.0f } },
            Settings { { "mixPops", 0.0f }, { "mixGhosts", 0.0f } },
        };

        for (const auto& settings : cases)
        {
            // The index comes from the element's address, so settings must stay a reference into
            // cases.
            SCOPED_TRACE (testing::Message() << "case " << (&settings - cases.data()));
            // Processors carry state from block to block, so each expectation needs its own, fed
            // the same blocks in the same order.
            QuillanthorpeAudioProcessor combined, mixOnly, popsOnly, ghostsOnly;
            auto popsSettings = settings, ghostsSettings = settings;
            // Adds the key where the case lacks it, overriding the default gain too.
            popsSettings["mixGhosts"] = 0.0f;
            ghostsSettings["mixPops"] = 0.0f;
            applySettings (combined, settings);
            applySettings (mixOnly, settings);
            applySettings (popsOnly, popsSettings);
            applySettings (ghostsOnly, ghostsSettings);

            // 1024 is also the longest block that lengths can draw.
            for (auto* p : { &combined, &mixOnly, &popsOnly, &ghostsOnly })
                p->prepareToPlay (44100.0, 1024);

            // Reseeded for each case, so every case gets the same blocks.
            std::mt19937 rng (3);
            std::uniform_int_distribution<int> lengths (1, 1024);
            juce::MidiBuffer midi;

            for (int index = 0; index < 24; ++index)
            {
                const auto input = makeBlock (index, lengths (rng), rng);
                // Processing overwrites its buffers; input stays untouched for the expected runs
                // below.
                auto mix = input, pops = input, ghosts = input;
                combined.processBlockWithStems (mix, pops, ghosts);

                const std::pair<QuillanthorpeAudioProcessor*, const juce::AudioBuffer<float>*> expectations[] {
                    { &mixOnly, &mix }, { &popsOnly, &pops }, { &ghostsOnly, &ghosts }
                };

                for (const auto& [processor, actual] : expectations)
                {
                    auto expected = input;
                    processor->processBlock (expected, midi);

                    // Bits are compared because a NaN never equals itself and 0.0 equals -0.0. The
                    // first mismatch leaves the lambda, skipping the remaining cases.
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < input.getNumSamples(); ++i)
                            ASSERT_TRUE (TestHelpers::sameBits (expected.getSample (c, i), actual->getSample (c, i)))
                                << "block " << index << ", "
                                << (actual == &mix        ? "mix"
                                        : actual == &pops ? "pops"
                                                          : "ghosts")
                                << ", channel " << c << ", sample " << i << ": " << expected.getSample (c, i) << " vs "
                                << actual->getSample (c, i);
                }
            }
        }
    });
}
