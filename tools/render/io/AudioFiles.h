#pragma once

#include "AudioInput.h"
#include "Cleanup.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Render
{
/** Opens an audio file for reading, or returns nullptr with one line, naming
    the file, in error. */
std::unique_ptr<AudioInput> openAudioFile (const juce::File& file, juce::String& error);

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

/** Why target must not be written, or an empty string: it exists and force is
    off, it is a directory, it is the input file itself, or its folder is missing. */
juce::String checkDestination (const juce::File& target, bool force, const juce::File& input = {});

/** A file written beside its destination under a temporary name and renamed
    over it only by commit(): an abandoned one leaves nothing behind, and
    neither does a render ended by a signal. */
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile();

    /** Opens the temporary file as a stream; nullptr (and a reason) when it
        cannot be written. */
    juce::FileOutputStream* open (juce::String& error);

    /** Closes the stream (if one was opened) and moves the file into place. */
    bool commit (juce::String& error);

    const juce::File& getTarget() const noexcept { return target; }
    juce::File getTemporaryFile() const { return temporary.getFile(); }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    Cleanup::Registration registration;   // the temporary file, until it is gone
    std::unique_ptr<juce::FileOutputStream> stream;
};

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

/** Writes a whole file through an AtomicFile: fill writes the content. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error);
} // namespace Render
