// Plays seconds of the benchmarks' synthetic drums through the processor in
// blocks, for an instruction count under callgrind
// (tools/measure/chain-instructions.sh): a fixed amount of work, unlike the
// Google Benchmark programs, which time as many blocks as fit.
//
//   quillanthorpe_chain_frames BLOCK HQ(0|1) SECONDS
#include "Material.h"

#include <PluginProcessor.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: quillanthorpe_chain_frames BLOCK HQ(0|1) SECONDS\n");
        return 2;
    }

    const int blockSize = std::atoi (argv[1]);
    const bool hq = std::atoi (argv[2]) != 0;
    const auto frames = (int) (std::atof (argv[3]) * sampleRate) / blockSize * blockSize;

    if (blockSize < 1 || frames < blockSize)
    {
        std::fprintf (stderr, "quillanthorpe_chain_frames: a block of 1 or more, and at least one block\n");
        return 2;
    }

    const auto signal = Bench::syntheticDrums (frames + 7919);
    QuillanthorpeAudioProcessor processor;
    processor.getParameters()[(int) Parameters::indexOf (Parameters::Index::hq)]->setValue (hq ? 1.0f : 0.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int start = 0; start < frames; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, signal[(size_t) (start + i)]);
            buffer.setSample (1, i, signal[(size_t) (start + i + 7919)]);
        }

        processor.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }

    std::printf ("%d frames in blocks of %d, HQ %s, output peak %.4f\n", frames, blockSize, hq ? "on" : "off",
                 (double) peak);
    return 0;
}
