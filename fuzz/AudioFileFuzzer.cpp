// libFuzzer target: the renderer's file-opening path. The input is an audio
// file's bytes; they go through the same checks and the same libsndfile
// reading as a file on disk (AudioInput over an input stream), and every frame
// is read as a render reads it.
//
// Besides the sanitizers and libFuzzer's time and memory limits, what an
// opened file promises is checked: a channel count and sample rate within the
// renderer's limits, frames read only up to what the bytes can hold where the
// header tells, and a decoding error only before the first frame.
#include "audiofiles/AudioInput.h"
#include "audiofiles/DataChunk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// A few bytes of FLAC can describe minutes of silence; past this many frames
// an input has shown what it does.
constexpr juce::int64 maxFrames = 1 << 22;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "audio_file_fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using AudioFiles::AudioInput;

    juce::String error;
    auto input = AudioInput::open (std::make_unique<juce::MemoryInputStream> (data, size, false), error);

    if (input == nullptr)
    {
        check (error.isNotEmpty() && ! error.containsChar ('\n'), "a refusal is one line");
        return 0;
    }

    check (input->getNumChannels() >= 1 && input->getNumChannels() <= AudioInput::maxChannels,
           "channel count within the limit");
    check (input->getSampleRate() >= AudioInput::minSampleRate && input->getSampleRate() <= AudioInput::maxSampleRate,
           "sample rate within the limits");

    juce::MemoryInputStream bytes (data, size, false);
    const auto dataChunk = AudioFiles::findDataChunk (bytes);

    juce::AudioBuffer<float> block (input->getNumChannels(), 4096);

    for (int pass = 0; pass < 2; ++pass)
    {
        int got = 0;

        while (input->getPosition() < maxFrames && (got = input->read (block, block.getNumSamples(), error)) > 0)
        {
        }

        check (got >= 0 || input->getPosition() == 0, "a decoding error only before the first frame");

        // Uncompressed data cannot give more frames than its bytes hold.
        if (dataChunk.has_value() && input->getBytesPerFrame() > 0)
            check (input->getPosition() * input->getBytesPerFrame() <= juce::jmax ((juce::int64) 0, dataChunk->present),
                   "no frames invented past the file's end");

        if (! input->rewind())
            break;
    }

    return 0;
}
