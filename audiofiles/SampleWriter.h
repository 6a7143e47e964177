#pragma once

#include "AudioInput.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <vector>

namespace AudioFiles
{
/** The format and bit depth to write a file in (libsndfile's format code). */
struct OutputFormat
{
    int format = 0;        // container and sample format; 0: none chosen
    int bitsPerSample = 0; // 8, 16, 24 or 32
    bool isFloat = false;  // 32-bit float samples
};

/** The samples an output is asked to hold: the input's own (asInput), or a
    depth chosen (the renderer's --bits 16, 24, 32, float). */
enum class Depth
{
    asInput,
    pcm16,
    pcm24,
    pcm32,
    float32
};

/** --bits's word for a depth ("16", "24", "32", "float"; "" for asInput). */
juce::String nameOf (Depth depth);

/** Picks the container for target's extension (.wav, .aif, .aiff, .flac) and
    the samples: the depth asked for, or else the input's: 32-bit float for
    a float input, its integer depth, and 24 bits for an input without one
    (companded, ADPCM or lossy audio). WAV and AIFF hold 8, 16, 24 and 32-bit
    integers and 32-bit float, FLAC 8, 16 and 24-bit integers; when the
    container cannot hold the samples, error names a way that works
    (another --bits, or another container). */
OutputFormat chooseOutputFormat (const juce::File& target, const AudioInput& input, Depth depth, juce::String& error);

/** Float samples into a file libsndfile has open for writing, in the chosen
    format. An integer format takes each sample at the scale the reader gives
    it (a code of a b-bit file reads as code / 2^(b - 1)), rounded to the
    nearest code: audio read from an integer file and left unchanged is
    written back as the codes it came from. The renderer's files and the web
    engine's streams write through it alike. */
class SampleWriter
{
public:
    SampleWriter (const OutputFormat& format, double sampleRate, int numChannels);

    /** The description to open the file with; false when the format cannot
        hold these channels, samples and rate (error then says so, naming
        what). */
    bool describe (SF_INFO& info, const juce::String& what, juce::String& error) const;

    /** Sets up a file just opened: no PEAK chunk in float files, no clipping
        of float samples (the processor's output is what is written), and the
        header written now (libsndfile starts a FLAC stream only at the first
        write, and would leave an empty render as a file of no bytes at all). */
    static void prepare (SNDFILE* file);

    bool write (SNDFILE* file, const juce::AudioBuffer<float>& buffer, int numSamples);

private:
    OutputFormat format;
    double sampleRate;
    int numChannels;
    std::vector<float> floats;
    std::vector<int> integers;
};

} // namespace AudioFiles
