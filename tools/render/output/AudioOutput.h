#pragma once

#include "AtomicFile.h"
#include "audiofiles/SampleWriter.h"

namespace Render
{
/** An audio file written with libsndfile through an AtomicFile. */
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, const AudioFiles::OutputFormat& format, double sampleRate, int numChannels);
    ~AudioOutput();

    bool open (juce::String& error);
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool commit (juce::String& error);

private:
    AtomicFile file;
    AudioFiles::SampleWriter writer;
    SNDFILE* sndfile = nullptr;

    bool close();
};
} // namespace Render
