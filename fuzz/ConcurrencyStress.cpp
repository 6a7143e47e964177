// Concurrency stress test, meant to run under ThreadSanitizer.
//
// Hosts process audio on one thread while their other threads set parameters
// and save and restore the state. The processor takes no lock of its own: it
// reads each parameter value once per block from the parameter object, and
// JUCE keeps those values in std::atomic<float>. Here an audio thread runs
// processBlock without pause (stereo, prepared, "HQ" switched by another
// thread), two threads write parameters through setValueNotifyingHost, and a
// state thread saves and restores chunks, with a listener attached as a
// host's wrapper attaches one. ThreadSanitizer must report nothing; after all
// threads have been joined, every parameter holds the value last written.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int numParameters = 9;

// Receives notifications from every writing thread, as a wrapper does.
struct HostListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && index < numParameters)
            notifications.fetch_add (1, std::memory_order_relaxed);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<int> notifications { 0 };
};

bool isValidChunk (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u && length == chunk.getSize() - 9
        && bytes[chunk.getSize() - 1] == 0;
}

TEST (ConcurrencyStress, ProcessingAlongsideParameterAndStateThreadsIsRaceFreeAndKeepsTheLastWrites)
{
    QuillanthorpeAudioProcessor processor;
    HostListener listener;
    processor.addListener (&listener);
    processor.prepareToPlay (48000.0, 256);

    auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), numParameters);

    std::atomic<bool> stopAudio { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> nonFiniteOutput { false };

    // The audio thread: blocks of varying length with a loud and a quiet part,
    // so that the gate opens and closes.
    std::thread audio (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::minstd_rand random (1);
        int phase = 0;

        while (! stopAudio.load())
        {
            const auto length = 64 + (int) (random() % 193);
            buffer.setSize (2, length, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                {
                    const auto level = ((phase + i) / 512) % 2 == 0 ? 0.9f : 0.001f;
                    buffer.setSample (channel, i, level * std::sin (0.05f * (float) (phase + i)));
                }

            phase += length;
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        nonFiniteOutput = true;

            blocksProcessed.fetch_add (1);
        }
    });

    // Two parameter threads, each the only writer of its own parameters (the
    // first one also switches "HQ", the second now and then "Bypass"); each
    // remembers what it wrote last.
    std::vector<float> lastWritten (numParameters, -1.0f);
    const std::vector<std::vector<int>> owned { { 1, 2, 3, 4 }, { 0, 5, 6, 7, 8 } };
    constexpr int writesPerThread = 4000;
    constexpr int minimumBlocks = 3000;
    std::atomic<bool> stateThreadDone { false };

    auto writer = [&] (const std::vector<int>& indices, unsigned seed)
    {
        std::minstd_rand random (seed);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

        // At least writesPerThread writes, and on while the state thread
        // still restores.
        for (int n = 0; n < writesPerThread || ! stateThreadDone.load(); ++n)
        {
            const auto index = indices[(size_t) n % indices.size()];
            const auto round = n / (int) indices.size();
            const auto value = index == 1 ? (float) (round % 2)
                : index == 0              ? (round % 8 == 7 ? 1.0f : 0.0f)
                                          : uniform (random);
            parameters[index]->setValueNotifyingHost (value);
            lastWritten[(size_t) index] = value;

            if (n % 64 == 0)
                std::this_thread::yield();
        }

        // The state thread has finished: the last value of each owned
        // parameter, written once more, comes after the last restore.
        for (auto index : indices)
            if (lastWritten[(size_t) index] >= 0.0f)
                parameters[index]->setValueNotifyingHost (lastWritten[(size_t) index]);
    };

    // The state thread: saves, and restores chunks it saved earlier, as hosts
    // do when they undo or switch presets.
    std::atomic<bool> invalidChunk { false };

    std::thread state (
        [&]
        {
        std::vector<juce::MemoryBlock> saved;

        // At least 300 saves, and on until the audio thread has processed
        // enough blocks alongside.
        for (int n = 0; n < 300 || blocksProcessed.load() < minimumBlocks; ++n)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);

            if (! isValidChunk (chunk))
                invalidChunk = true;

            saved.push_back (chunk);

            if (n % 3 == 2)
            {
                const auto& old = saved[(size_t) (n / 2)];
                processor.setStateInformation (old.getData(), (int) old.getSize());
            }
        }

        stateThreadDone = true;
    });

    std::thread writerA (writer, owned[0], 2u);
    std::thread writerB (writer, owned[1], 3u);

    state.join();
    writerA.join();
    writerB.join();

    // Let the audio thread see the final values for a few blocks.
    const auto blocksAtJoin = blocksProcessed.load();

    while (blocksProcessed.load() < blocksAtJoin + 4)
        std::this_thread::yield();

    stopAudio = true;
    audio.join();
    processor.removeListener (&listener);

    EXPECT_FALSE (invalidChunk.load());
    EXPECT_FALSE (nonFiniteOutput.load());
    EXPECT_GE (blocksProcessed.load(), minimumBlocks);
    EXPECT_GE (listener.notifications.load(), 2 * writesPerThread + 100 * numParameters);
    std::printf ("concurrency_stress: %d blocks processed, %d parameter notifications\n", blocksProcessed.load(),
                 listener.notifications.load());

    // The values last written, set on a processor that no other thread
    // touches, give the reference for the values the shared one holds now.
    QuillanthorpeAudioProcessor reference;

    for (int index = 0; index < numParameters; ++index)
        reference.getParameters()[index]->setValue (lastWritten[(size_t) index]);

    for (int index = 0; index < numParameters; ++index)
    {
        SCOPED_TRACE (parameters[index]->getName (64));
        const auto actual = parameters[index]->getValue();
        const auto expected = reference.getParameters()[index]->getValue();
        EXPECT_EQ (std::memcmp (&actual, &expected, sizeof (float)), 0) << actual << " != " << expected;
    }
}
} // namespace
