#include "AllocationCounter.h"

#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Returns null when the id is unknown or belongs to another type of parameter. The tests use the
// result directly, so their ids must match the processor's.
juce::AudioParameterFloat* floatParameter (juce::AudioProcessor& processor, const char* id)
{
    for (auto* p : processor.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            if (f->paramID == id)
                return f;
    return nullptr;
}

juce::AudioParameterBool* boolParameter (juce::AudioProcessor& processor, const char* id)
{
    for (auto* p : processor.getParameters())
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
            if (b->paramID == id)
                return b;
    return nullptr;
}

// One level is drawn per call and shared by all channels. Squaring it favours quiet blocks: a draw
// of 0.5 limits the peak to 0.25, so levels spread further towards silence than a plain draw
// would.
void fill (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    const float l = level (rng);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, noise (rng) * l * l);
}
} // namespace

TEST (AllocationCounter, SeesEveryKindOfAllocation)
{
    AllocationCounter::Scope scope;

    // Stored through a volatile pointer so that no allocation is optimised away.
    void* volatile sink = nullptr;
    sink = ::operator new (24);
    ::operator delete (sink);
    sink = ::operator new[](16, std::align_val_t { 64 });
    ::operator delete[](sink, std::align_val_t { 64 });
    sink = std::malloc (10);
    sink = std::realloc (sink, 100000);
    std::free (sink);
    sink = std::calloc (4, 8);
    std::free (sink);

    const auto counts = scope.counts();
    EXPECT_EQ (counts.allocations, 5u);
    EXPECT_EQ (counts.deallocations, 5u);
}

// A host that announces its largest block and its channels in prepareToPlay
// gets no allocation on the audio thread, from the very first block on:
// blocks of that size or shorter, HQ switched either way, every other
// parameter moving, sound and silence.
TEST (Realtime, ProcessBlockNeverAllocatesFromTheFirstBlock)
{
    struct Shape
    {
        int channels;
        int samples;
    };
    const Shape shapes[] = { { 2, 512 }, { 2, 64 }, { 1, 1 }, { 2, 333 }, { 8, 128 }, { 2, 4096 } };
    const char* floatIds[] = { "trimInput", "gateThr", "gateRel", "mixPops", "mixGhosts", "trimOut" };

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const bool hq : { true, false })
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (testing::Message() << "hq " << hq << ", " << shape.channels << " x " << shape.samples);

            auto processor = std::make_unique<QuillanthorpeAudioProcessor>();
            *boolParameter (*processor, "hq") = hq;
            processor->setPlayConfigDetails (shape.channels, shape.channels, 44100.0, shape.samples);
            processor->prepareToPlay (44100.0, shape.samples);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (shape.channels, shape.samples);

            for (int block = 0; block < 40; ++block)
            {
                if (block > 0)
                {
                    for (const auto* id : floatIds)
                        floatParameter (*processor, id)->setValueNotifyingHost (unit (rng));
                    *boolParameter (*processor, "clipOutput") = unit (rng) < 0.5f;
                }

                if (block % 10 == 9)
                    *boolParameter (*processor, "hq") = ! boolParameter (*processor, "hq")->get();

                // Shorter blocks too, as hosts give at the end of a loop.
                const auto length = block % 4 == 3 ? 1 + shape.samples / 3 : shape.samples;
                juce::AudioBuffer<float> host (buffer.getArrayOfWritePointers(), shape.channels, length);
                fill (host, rng);

                // Silence too: right after sound, while the gates close, and
                // long enough for everything to come to rest.
                if (block % 8 >= 5)
                    host.clear();

                const auto counts = AllocationCounter::countDuring (
                    [&]
                    {
                    processor->processBlock (host, midi);
                });

                ASSERT_EQ (counts.allocations, 0u) << "block " << block;
                ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
            }
        }
    }
}

TEST (Realtime, SilenceAfterAHitNeverAllocates)
{
    // From the hit's tail through the gates' closing to rest, at the longest
    // release: a minute of silence in 512-sample blocks, a second in tiny ones.
    struct Shape
    {
        int samples;
        int blocks;
    };
    const Shape shapes[] = { { 512, 5200 }, { 3, 15000 } };
    std::mt19937 rng (3);

    for (const bool hq : { true, false })
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (testing::Message() << "hq " << hq << ", blocks of " << shape.samples);
            QuillanthorpeAudioProcessor processor;
            *boolParameter (processor, "hq") = hq;
            floatParameter (processor, "gateRel")->setValueNotifyingHost (1.0f);
            processor.setPlayConfigDetails (2, 2, 44100.0, shape.samples);
            processor.prepareToPlay (44100.0, shape.samples);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, shape.samples);
            fill (buffer, rng);

            const auto counts = AllocationCounter::countDuring (
                [&]
                {
                processor.processBlock (buffer, midi); // the hit

                for (int block = 0; block < shape.blocks; ++block)
                {
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                }
            });

            EXPECT_EQ (counts.allocations, 0u);
            EXPECT_EQ (counts.deallocations, 0u);
        }
    }

    // The minute of silence brought the gates to rest.
    QuillanthorpeAudioProcessor processor;
    floatParameter (processor, "gateRel")->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, rng);
    processor.processBlock (buffer, midi);
    for (int block = 0; block < 5200; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    EXPECT_TRUE (processor.getGateBank().getGates().getUnchecked (0)->restsInSilence());
}

// A block longer than the host announced, or with more channels, still
// works, and gives the bits a processor prepared for it gives; it allocates
// (which also shows that the counter sees the processor's allocations).
TEST (Realtime, BlocksBeyondTheAnnouncedShapeAllocateAndGiveTheSameBits)
{
    struct Shape
    {
        int channels;
        int samples;
    };
    const Shape announced { 2, 64 };

    for (const auto& larger : { Shape { 2, 512 }, Shape { 4, 64 } })
    {
        SCOPED_TRACE (testing::Message() << larger.channels << " x " << larger.samples);
        QuillanthorpeAudioProcessor promised, prepared;
        promised.setPlayConfigDetails (announced.channels, announced.channels, 44100.0, announced.samples);
        promised.prepareToPlay (44100.0, announced.samples);
        prepared.setPlayConfigDetails (larger.channels, larger.channels, 44100.0, larger.samples);
        prepared.prepareToPlay (44100.0, larger.samples);

        std::mt19937 rng (2);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> a (larger.channels, larger.samples);
            fill (a, rng);
            juce::AudioBuffer<float> b (a);

            allocations += AllocationCounter::countDuring (
                               [&]
                               {
                promised.processBlock (a, midi);
            }).allocations;
            prepared.processBlock (b, midi);

            for (int c = 0; c < a.getNumChannels(); ++c)
                ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                                        sizeof (float) * (size_t) a.getNumSamples()),
                           0)
                    << "block " << block << ", channel " << c;
        }

        EXPECT_GT (allocations, 0u);
    }
}
