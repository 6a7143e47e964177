#pragma once

#include "DataChunk.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <memory>

namespace AudioFiles
{
/** An audio file opened for reading with libsndfile, checked before anything
    is rendered from it: a container the renderer takes (WAV, WAVE_FORMAT_
    EXTENSIBLE, RF64/BW64, Wave64, AIFF/AIFF-C, CAF, FLAC, Ogg Vorbis/Opus),
    a channel count from 1 to maxChannels, a sample rate the processor runs
    at, and a header whose lengths fit the file. Samples come as float, read
    from the start in file order.

    A file whose header claims more audio than it holds is read for the frames
    it really holds; endsEarly() then says how much was claimed. */
class AudioInput
{
public:
    static constexpr int maxChannels = 64;
    static constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

    /** Opens and checks the stream; nullptr and one line (without the file's
        name) in error when it cannot be rendered. */
    static std::unique_ptr<AudioInput> open (std::unique_ptr<juce::InputStream> stream, juce::String& error);

    ~AudioInput();

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The frames a pass is expected to read: those the header claims, or
        those the file holds where it holds fewer and its header tells. */
    juce::int64 getLength() const noexcept { return length; }

    /** The frames the header claims (for compressed formats, those their
        stream information claims). */
    juce::int64 getClaimedLength() const noexcept { return claimedLength; }

    /** The bit depth of integer samples (8, 16, 24 or 32); 0 for float
        samples and for encodings without one (companded, ADPCM, lossy). */
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    bool isFloatingPoint() const noexcept { return floatingPoint; }

    /** The bytes a frame takes in the file, where each frame has a fixed
        size (PCM, float, companded); 0 for compressed audio. */
    int getBytesPerFrame() const noexcept { return bytesPerFrame; }

    /** Reads the next numFrames frames (or fewer at the end of the real data)
        into channels 0 to getNumChannels() - 1 of buffer, from sample 0.
        Returns the frames read: 0 at the end, -1 when the data cannot be
        decoded (error then says where). */
    int read (juce::AudioBuffer<float>& buffer, int numFrames, juce::String& error);

    /** Back to the first frame, for a second pass. */
    bool rewind();

    /** To a frame, for reading from there (the web engine's playback). */
    bool seek (juce::int64 frame);

    /** The frames read so far in this pass. */
    juce::int64 getPosition() const noexcept { return position; }

    /** After a pass that read to the end: whether the file held fewer frames
        than its header claims. */
    bool endsEarly() const noexcept { return endReached && position < claimedLength; }

    struct Stream;

private:
    AudioInput() = default;

    void describe (const SF_INFO& info);
    bool countFrames (juce::String& error);

    // Checks the header's account of the data against the file; the frames
    // the header claims where the file holds fewer.
    bool checkDataChunk (const DataChunk& dataChunk, juce::int64 framesRead, juce::String& error);
    // Checks that libsndfile reads the audio where the header's chunks put it.
    bool checkDataStart (const DataChunk& dataChunk, juce::String& error);

    std::unique_ptr<Stream> stream;
    SNDFILE* file = nullptr;
    int numChannels = 0, bitsPerSample = 0, bytesPerFrame = 0;
    bool floatingPoint = false, endReached = false;
    double sampleRate = 0.0;
    juce::int64 length = 0, claimedLength = 0, position = 0;
    std::vector<float> interleaved;
};
/** Opens an audio file for reading, or returns nullptr with one line, naming
    the file, in error. */
std::unique_ptr<AudioInput> openAudioFile (const juce::File& file, juce::String& error);
} // namespace AudioFiles
