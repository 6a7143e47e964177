// libFuzzer target: the input is a script of host operations on one processor.
//
// Operations: prepareToPlay at a rate and block size from the data (common,
// odd and arbitrary rates), processBlock with 1 to 8 channels of 0 to 2048
// samples (past the announced maximum too) holding any float bit pattern (NaN,
// infinities, denormals, huge values), parameter writes through
// setValueNotifyingHost with any float (NaN included), "HQ" and "Bypass"
// switches, state save and restore, releaseResources.
//
// Each channel of the host buffer is its own heap allocation of exactly the
// block's length, so AddressSanitizer catches any access outside it. Besides
// the sanitizers, two results are checked: a bypassed block leaves the buffer
// bit for bit as it came, and the output does not depend on how the stream
// is cut into blocks. Two processors take every operation alike, but one gets
// each block whole and the other in up to three parts, split where the data
// says; their outputs must be the same bits.
#include "PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int maxChannels = 8;
constexpr int maxBlockLength = 2048;
constexpr int numParameters = 9;
constexpr int bypassIndex = 0;
constexpr int hqIndex = 1;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "process_fuzzer: %s\n", what);
    std::abort();
}

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

const std::array<float, 16> specialSamples { 0.0f,
                                             -0.0f,
                                             1.0f,
                                             -1.0f,
                                             0.5f,
                                             3.0f,
                                             -3.0f,
                                             1.0e-3f,
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::denorm_min(),
                                             -std::numeric_limits<float>::denorm_min(),
                                             std::numeric_limits<float>::min() / 2.0f,
                                             std::numeric_limits<float>::max(),
                                             -std::numeric_limits<float>::max() };

double sampleRate (FuzzedDataProvider& input)
{
    static constexpr std::array<double, 14> rates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0,
                                                    8000.0,  11025.0, 22050.0, 32000.0, 1.0,      7.0,      1.0e6 };

    if (input.ConsumeBool())
        return rates[input.ConsumeIntegralInRange<size_t> (0, rates.size() - 1)];

    return input.ConsumeFloatingPointInRange (1.0, 1.0e6);
}

float parameterValue (FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange (0, 3))
    {
        case 0: return (float) input.ConsumeIntegral<std::uint8_t>() / 255.0f;
        case 1: return input.ConsumeProbability<float>();
        case 2: return specialSamples[input.ConsumeIntegralInRange<size_t> (0, specialSamples.size() - 1)];
        default: return fromBits (input.ConsumeIntegral<std::uint32_t>());
    }
}

// A host buffer whose channels are separate, exactly sized allocations.
struct HostBlock
{
    HostBlock (int numChannelsIn, int numSamplesIn) : numChannels (numChannelsIn), numSamples (numSamplesIn)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            channels.emplace_back (new float[(size_t) numSamples]);
            pointers.push_back (channels.back().get());
        }
    }

    juce::AudioBuffer<float> view() { return juce::AudioBuffer<float> (pointers.data(), numChannels, numSamples); }

    std::vector<float> flatten() const
    {
        std::vector<float> all;

        for (const auto& channel : channels)
            all.insert (all.end(), channel.get(), channel.get() + numSamples);

        return all;
    }

    int numChannels, numSamples;
    std::vector<std::unique_ptr<float[]>> channels;
    std::vector<float*> pointers;
};

void fill (HostBlock& block, FuzzedDataProvider& input)
{
    const auto total = (size_t) block.numChannels * (size_t) block.numSamples;
    std::vector<float> samples (total, 0.0f);

    switch (input.ConsumeIntegralInRange (0, 3))
    {
        case 0: // silence
            break;

        case 1: // a pattern of raw bit patterns, repeated
        {
            const auto length = input.ConsumeIntegralInRange<size_t> (1, 64);
            std::vector<float> pattern (length);

            for (auto& value : pattern)
                value = fromBits (input.ConsumeIntegral<std::uint32_t>());

            for (size_t i = 0; i < total; ++i)
                samples[i] = pattern[i % length];
            break;
        }

        case 2: // one byte per sample: a special value or a level between -2 and 2
            for (auto& value : samples)
            {
                const auto byte = input.ConsumeIntegral<std::uint8_t>();
                value = byte < specialSamples.size() ? specialSamples[byte] : ((float) byte - 136.0f) / 60.0f;
            }
            break;

        default: // a loud click in silence, at a position from the data
            if (total > 0)
                samples[input.ConsumeIntegralInRange<size_t> (0, total - 1)] = parameterValue (input);
            break;
    }

    if (total == 0)
        return;

    for (int channel = 0; channel < block.numChannels; ++channel)
        std::memcpy (block.channels[(size_t) channel].get(),
                     samples.data() + (size_t) channel * (size_t) block.numSamples,
                     (size_t) block.numSamples * sizeof (float));
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

// The processor that gets each block whole, and the one that gets it in parts.
struct Twins
{
    QuillanthorpeAudioProcessor whole, parts;

    template <typename Operation>
    void both (Operation&& operation)
    {
        operation (whole);
        operation (parts);
    }
};

void processOneBlock (Twins& twins, FuzzedDataProvider& input)
{
    const auto numChannels = input.ConsumeIntegralInRange (1, maxChannels);
    const auto numSamples = input.ConsumeIntegralInRange (0, maxBlockLength);

    HostBlock block (numChannels, numSamples);
    fill (block, input);
    HostBlock copy (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy (copy.channels[(size_t) channel].get(), block.channels[(size_t) channel].get(),
                     (size_t) numSamples * sizeof (float));

    const auto firstCut = input.ConsumeIntegralInRange (0, numSamples);
    const auto secondCut = input.ConsumeIntegralInRange (firstCut, numSamples);

    const auto in = block.flatten();
    const bool bypassed = twins.whole.getParameters()[bypassIndex]->getValue() >= 0.5f;
    juce::MidiBuffer midi;

    auto buffer = block.view();
    twins.whole.processBlock (buffer, midi);

    for (const auto& [start, end] : { std::pair { 0, firstCut }, { firstCut, secondCut }, { secondCut, numSamples } })
    {
        if (end == start && numSamples > 0)
            continue;

        juce::AudioBuffer<float> part (copy.pointers.data(), numChannels, start, end - start);
        twins.parts.processBlock (part, midi);
    }

    if (bypassed && ! sameBits (in, block.flatten()))
        fail ("a bypassed block was changed");

    if (! sameBits (block.flatten(), copy.flatten()))
        fail ("the output depends on where the blocks begin and end");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    FuzzedDataProvider input (data, size);
    Twins twins;

    // Hosts prepare before the first block.
    const auto rate = sampleRate (input);
    const auto blockSize = input.ConsumeIntegralInRange (0, 4096);
    twins.both (
        [&] (auto& p)
        {
        p.prepareToPlay (rate, blockSize);
    });

    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step)
    {
        switch (input.ConsumeIntegralInRange (0, 7))
        {
            case 0:
            {
                const auto newRate = sampleRate (input);
                const auto newBlockSize = input.ConsumeIntegralInRange (0, 4096);
                twins.both (
                    [&] (auto& p)
                    {
                    p.prepareToPlay (newRate, newBlockSize);
                });
                break;
            }

            case 1:
            case 2: processOneBlock (twins, input); break;

            case 3:
            {
                const auto index = input.ConsumeIntegralInRange (0, numParameters - 1);
                const auto value = parameterValue (input);
                twins.both (
                    [&] (auto& p)
                    {
                    p.getParameters()[index]->setValueNotifyingHost (value);
                });
                break;
            }

            case 4:
            {
                const auto value = input.ConsumeBool() ? 1.0f : 0.0f;
                twins.both (
                    [&] (auto& p)
                    {
                    p.getParameters()[hqIndex]->setValueNotifyingHost (value);
                });
                break;
            }

            case 5:
            {
                const auto value = input.ConsumeBool() ? 1.0f : 0.0f;
                twins.both (
                    [&] (auto& p)
                    {
                    p.getParameters()[bypassIndex]->setValueNotifyingHost (value);
                });
                break;
            }

            case 6:
                twins.both (
                    [] (auto& p)
                    {
                    juce::MemoryBlock state;
                    p.getStateInformation (state);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                });
                break;

            default:
                twins.both (
                    [] (auto& p)
                    {
                    p.releaseResources();
                });
                break;
        }
    }

    return 0;
}
