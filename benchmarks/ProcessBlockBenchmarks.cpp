// processBlock on stereo blocks at 44.1 kHz, HQ on and off, fed a deterministic
// drum-like signal: hits of random polarity decaying over a quiet noise bed,
// so the gate opens and closes as it does on real material. With
// --material=FILE (a 44.1 kHz recording, such as tools/material/groove.py
// writes) the same runs are made on that recording too. processBlockSilence
// measures silent blocks after a hit: while the state settles, and at rest.
#include "Material.h"

#include <PluginProcessor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;

// Left and right channels as the benchmarks play them, looped.
struct Source
{
    std::vector<float> left, right;
};

void run (benchmark::State& state, const Source& source, double rate = sampleRate)
{
    const auto blockSize = (int) state.range (0);
    const bool hq = state.range (1) != 0;

    QuillanthorpeAudioProcessor processor;
    processor.getParameters()[(int) Parameters::indexOf (Parameters::Index::hq)]->setValue (hq ? 1.0f : 0.0f);
    processor.prepareToPlay (rate, blockSize);

    const auto length = (int) source.left.size();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // Refilling the block is timed too: it costs a copy of the input, far
    // less than pausing and resuming the timer would add to small blocks.
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, source.left[(size_t) (position + i)]);
            buffer.setSample (1, i, source.right[(size_t) (position + i)]);
        }
        position = (position + blockSize) % (length - blockSize);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto hostSamples = (double) state.iterations() * blockSize;
    // Seconds per host sample, and seconds of audio per second of processing.
    state.counters["time_per_sample"] =
        benchmark::Counter (hostSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (hostSamples / rate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed ((int64_t) hostSamples);
}

// Ten seconds of synthetic material, played in a loop; each channel its own stretch.
const Source& syntheticSource()
{
    static const Source source = []
    {
        const int length = 441000;
        const auto signal = Bench::syntheticDrums (length + 7919);
        return Source { { signal.begin(), signal.begin() + length }, { signal.begin() + 7919, signal.end() } };
    }();

    return source;
}

void processBlock (benchmark::State& state) { run (state, syntheticSource()); }

// The same material and processing at other host rates: the work per host
// sample stays, the share of real time grows with the rate.
void processBlockAtRate (benchmark::State& state) { run (state, syntheticSource(), (double) state.range (2)); }

// Silent blocks after a hit: with phase 0, the second of silence right after
// it, while the interpolators' tails pass and the gates close (the hit, once
// a second, is not timed); with phase 1, silence once everything has come to
// rest. Release at 250 ms, the longest closing there is.
void processBlockSilence (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const bool hq = state.range (1) != 0;
    const bool atRest = state.range (2) != 0;

    QuillanthorpeAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    parameters[(int) Parameters::indexOf (Parameters::Index::hq)]->setValue (hq ? 1.0f : 0.0f);
    parameters[(int) Parameters::indexOf (Parameters::Index::gateRel)]->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto hit = [&]
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.8f * std::sin (0.05f * (float) (i + c)));
        processor.processBlock (buffer, midi);
    };
    const auto blocksPerSecond = (int) sampleRate / blockSize;

    // Zeros written as a host's buffer holds them: not flagged clear, so the
    // processor scans them.
    const auto silence = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c), blockSize);
    };

    if (atRest)
    {
        hit();
        for (int block = 0; block < 60 * blocksPerSecond; ++block)
        {
            silence();
            processor.processBlock (buffer, midi);
        }
    }

    int block = 0;

    for (auto _ : state)
    {
        if (! atRest && block++ % blocksPerSecond == 0)
        {
            state.PauseTiming();
            hit();
            state.ResumeTiming();
        }

        silence();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

Source recording;

void processBlockRecorded (benchmark::State& state) { run (state, recording); }

// Takes --material=FILE out of the arguments; reads the file. False when the
// file cannot be read.
bool readMaterialArgument (int& argc, char** argv)
{
    const std::string prefix = "--material=";

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument.rfind (prefix, 0) != 0)
            continue;

        try
        {
            const auto material = Bench::readMaterial (argument.substr (prefix.size()));

            if (material.sampleRate != sampleRate || (int) material.size() <= 1024)
                throw std::runtime_error ("the material must be at 44.1 kHz and longer than a block");

            recording = { material.left, material.right };
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "%s\n", e.what());
            return false;
        }

        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];

        --argc;
        break;
    }

    return true;
}
} // namespace

// Both block sizes, HQ off and on.
void blockAndHqArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "hq" })
        ->Args ({ 64, 0 })
        ->Args ({ 64, 1 })
        ->Args ({ 512, 0 })
        ->Args ({ 512, 1 })
        ->Unit (benchmark::kMicrosecond);
}

BENCHMARK (processBlock)->Apply (blockAndHqArguments);

BENCHMARK (processBlockAtRate)
    ->ArgNames ({ "block", "hq", "rate" })
    ->Args ({ 512, 1, 48000 })
    ->Args ({ 512, 1, 96000 })
    ->Args ({ 512, 1, 192000 })
    ->Args ({ 512, 0, 96000 })
    ->Args ({ 512, 0, 192000 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockSilence)
    ->ArgNames ({ "block", "hq", "rested" })
    ->Args ({ 512, 1, 0 })
    ->Args ({ 512, 1, 1 })
    ->Args ({ 512, 0, 0 })
    ->Args ({ 512, 0, 1 })
    ->Args ({ 64, 1, 0 })
    ->Args ({ 64, 1, 1 })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (! readMaterialArgument (argc, argv))
        return 1;

    if (! recording.left.empty())
        benchmark::RegisterBenchmark ("processBlockRecorded", processBlockRecorded)->Apply (blockAndHqArguments);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
