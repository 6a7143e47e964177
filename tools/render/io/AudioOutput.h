#pragma once

#include "AtomicFile.h"
#include "AudioInput.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Render
{
/** The format and bit depth to write a file in (libsndfile's format code). */
struct OutputFormat
{
    int format = 0;          // container and sample format; 0: none chosen
    int bitsPerSample = 0;   // 8, 16, 24 or 32
    bool isFloat = false;    // 32-bit float samples
};

/** Picks the container for target's extension (.wav, .aif, .aiff, .flac) and
    the samples: 32-bit float when asFloat is set or the input is float, the
    input's integer depth otherwise, and 24 bits for an input without one
    (companded, ADPCM or lossy audio). Fails with a reason when the container
    cannot hold them (FLAC holds integers up to 24 bits). */
OutputFormat chooseOutputFormat (const juce::File& target, const AudioInput& input, bool asFloat, juce::String& error);

/** An audio file written with libsndfile through an AtomicFile. Float samples
    become integers exactly as JUCE's writers make them (scaled to 32 bits,
    rounded, then the top bits kept), so renders keep the same bits as
    before the file layer moved to libsndfile. */
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, const OutputFormat& format, double sampleRate, int numChannels);
    ~AudioOutput();

    bool open (juce::String& error);
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool commit (juce::String& error);

private:
    AtomicFile file;
    OutputFormat format;
    double sampleRate;
    int numChannels;
    SNDFILE* sndfile = nullptr;
    std::vector<float> floats;
    std::vector<int> integers;

    bool close();
};
} // namespace Render
