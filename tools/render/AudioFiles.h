#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace Render
{
/** WAV, AIFF and FLAC. */
juce::AudioFormatManager& audioFormats();

/** Opens an audio file for reading, or returns nullptr with one line in error. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);

/** The format and bit depth to write a file in. */
struct OutputFormat
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0;
};

/** Picks the writer for target's extension and the bit depth: the input's, or
    32-bit float when asFloat is set. Fails with a reason when the format cannot
    hold that depth (FLAC and AIFF hold integers only). */
OutputFormat chooseOutputFormat (const juce::File& target, const juce::AudioFormatReader& input,
                                 bool asFloat, juce::String& error);

/** Why target must not be written, or an empty string: it exists and force is
    off, it is a directory, it is the input file itself, or its folder is missing. */
juce::String checkDestination (const juce::File& target, bool force, const juce::File& input = {});

/** A file written beside its destination under a temporary name and renamed
    over it only by commit(): an abandoned one leaves nothing behind. */
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile();

    /** Opens the temporary file; nullptr (and a reason) when it cannot be written. */
    juce::FileOutputStream* open (juce::String& error);

    /** Closes the stream (if still held) and moves the file into place. */
    bool commit (juce::String& error);

    /** Gives up the stream, e.g. to a writer that takes ownership of it. */
    std::unique_ptr<juce::FileOutputStream> releaseStream() { return std::move (stream); }

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
};

/** An audio file written through an AtomicFile. */
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, const OutputFormat& format, double sampleRate, int numChannels);

    bool open (juce::String& error);
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool commit (juce::String& error);

private:
    AtomicFile file;
    OutputFormat format;
    double sampleRate;
    int numChannels;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

/** Writes a whole file through an AtomicFile: fill writes the content. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error);
} // namespace Render
