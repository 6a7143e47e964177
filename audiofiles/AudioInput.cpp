#include "AudioInput.h"

#include "DataChunk.h"
#include "Positions.h"

#include <sndfile.h>

#include <cstring>

namespace AudioFiles
{
// libsndfile reads through these callbacks, so files and the fuzzer's bytes
// in memory take the same path.
struct AudioInput::Stream
{
    std::unique_ptr<juce::InputStream> input;

    static Stream& of (void* user) { return *static_cast<Stream*> (user); }

    static sf_count_t length (void* user) { return of (user).input->getTotalLength(); }
    static sf_count_t tell (void* user) { return of (user).input->getPosition(); }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& in = *of (user).input;
        const auto base = whence == SEEK_CUR ? in.getPosition() : whence == SEEK_END ? in.getTotalLength() : 0;
        const auto target = offsetPosition (base, offset);

        if (! target.has_value() || ! in.setPosition (*target))
            return -1;

        return in.getPosition();
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& in = *of (user).input;
        sf_count_t done = 0;

        // InputStream::read takes an int; a request may be larger.
        while (done < count)
        {
            const auto chunk = (int) juce::jmin (count - done, (sf_count_t) (1 << 30));
            const auto got = in.read (static_cast<char*> (destination) + done, chunk);

            if (got <= 0)
                break;

            done += got;
        }

        return done;
    }

    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }

    SNDFILE* open (SF_INFO& info)
    {
        SF_VIRTUAL_IO io { length, seek, read, write, tell };
        return sf_open_virtual (&io, SFM_READ, &info, this);
    }
};

namespace
{
// The containers taken. libsndfile reads more (Matlab, Amiga, Sun and other
// historic formats) through parsers that see little use on audio tools' inputs.
bool isTakenContainer (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_CAF:
        case SF_FORMAT_FLAC:
        case SF_FORMAT_OGG: return true;
        default: return false;
    }
}

// Bits per sample and bytes per stored sample of plain PCM; 0 for others.
int pcmBits (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ALAC_16: return 16;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32: return 32;
        default: return 0;
    }
}

// Bytes per sample where each sample has a fixed size in the data chunk.
int storedBytes (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// libsndfile's sentence as part of a line: "Error : unknown error in flac
// decoder." becomes "unknown error in flac decoder".
juce::String reasonText (const char* sentence)
{
    auto reason = juce::String (sentence).trim();

    if (reason.startsWithIgnoreCase ("error :") || reason.startsWithIgnoreCase ("error:"))
        reason = reason.fromFirstOccurrenceOf (":", false, false).trim();

    return reason.substring (0, 1).toLowerCase() + reason.substring (1).trimCharactersAtEnd (".");
}

// One line for libsndfile's refusal, without the file name the caller adds.
juce::String openingError (SNDFILE* file)
{
    const auto code = sf_error (file);

    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        return "is not an audio file the renderer reads (WAV, RF64, Wave64, AIFF, CAF, FLAC or Ogg)";

    // libsndfile's own sentence says what is wrong ("Too many channels specified.").
    return "cannot be read: " + reasonText (sf_strerror (file));
}
// Why the renderer does not take a file libsndfile opened: its container,
// its channel count or its sample rate; empty when it takes it.
juce::String refusal (SNDFILE* file, const SF_INFO& info)
{
    if (! isTakenContainer (info.format))
    {
        SF_FORMAT_INFO format { info.format & SF_FORMAT_TYPEMASK, nullptr, nullptr };
        sf_command (file, SFC_GET_FORMAT_MAJOR, &format, sizeof (format));
        return "is " + juce::String (format.name != nullptr ? format.name : "an audio format")
            + ", which the renderer does not read (it reads WAV, RF64, Wave64, AIFF, CAF, FLAC and Ogg)";
    }

    if (info.channels < 1 || info.channels > AudioInput::maxChannels)
        return "has " + juce::String (info.channels) + " channels; the renderer takes 1 to "
            + juce::String (AudioInput::maxChannels);

    if (! (info.samplerate >= AudioInput::minSampleRate && info.samplerate <= AudioInput::maxSampleRate))
        return "has a sample rate of " + juce::String (info.samplerate) + " Hz; the renderer takes "
            + juce::String (AudioInput::minSampleRate, 0) + " to " + juce::String (AudioInput::maxSampleRate, 0)
            + " Hz";

    return {};
}
// Compressed audio users drop by mistake, told by its first bytes: MP3 (an
// ID3 tag, or an MPEG audio frame header of layer I to III) and the MP4
// family (M4A, AAC, ALAC). It is refused before libsndfile sees it: the
// renderer's libsndfile recognises MP3 where the web engine's, built without
// MPEG, does not, and both must give the same answer.
juce::String unreadAudioFormat (juce::InputStream& in)
{
    juce::uint8 head[8] {};

    if (! in.setPosition (0) || in.read (head, sizeof (head)) < 4)
        return {};

    const bool id3 = head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] <= 4;
    const bool mpegFrame = head[0] == 0xff && (head[1] & 0xe0) == 0xe0 && ((head[1] >> 1) & 3) != 0
        && (head[2] >> 4) != 0xf && ((head[2] >> 2) & 3) != 3;

    if (id3 || mpegFrame)
        return "MP3";

    if (std::memcmp (head + 4, "ftyp", 4) == 0)
        return "MP4 (M4A, AAC or ALAC)";

    return {};
}
} // namespace

std::unique_ptr<AudioInput> AudioInput::open (std::unique_ptr<juce::InputStream> in, juce::String& error)
{
    jassert (in != nullptr);

    if (const auto format = unreadAudioFormat (*in); format.isNotEmpty())
    {
        error = "is " + format
            + " audio, which the renderer does not read (it reads WAV, RF64, Wave64, AIFF, CAF, FLAC and Ogg)";
        return {};
    }

    // The header's own account of the data, before libsndfile trims it.
    const auto dataChunk = findDataChunk (*in);

    if (! in->setPosition (0))
    {
        error = "cannot be read from its start";
        return {};
    }

    std::unique_ptr<AudioInput> input (new AudioInput());
    input->stream = std::make_unique<Stream>();
    input->stream->input = std::move (in);

    SF_INFO info {};
    input->file = input->stream->open (info);

    if (input->file == nullptr)
    {
        error = openingError (nullptr);
        return {};
    }

    if (error = refusal (input->file, info); error.isNotEmpty())
        return {};

    input->describe (info);

    // A stream that does not say its length (a FLAC file from a streaming
    // encoder) is counted once, so that the plot and the progress know it.
    if (info.frames == SF_COUNT_MAX && ! input->countFrames (error))
        return {};

    if (dataChunk.has_value() && ! input->checkDataChunk (*dataChunk, info.frames, error))
        return {};

    if (dataChunk.has_value() && ! input->checkDataStart (*dataChunk, error))
        return {};

    return input;
}

// Where the chunk sizes put the audio and where libsndfile reads it must be
// one place. They part where chunks contradict each other: a second data
// chunk that a wrong size makes one reading skip to, or a chunk libsndfile
// takes for audio by a look-alike ID (it tells Wave64 chunks by a hash of
// their GUIDs). Reading such a file either way would be a guess, and the
// check of its length would hold for other bytes than those rendered.
bool AudioInput::checkDataStart (const DataChunk& dataChunk, juce::String& error)
{
    // Seeking to the first frame takes libsndfile to where its audio starts;
    // only fixed-size frames start at their data chunk's first byte.
    if (bytesPerFrame == 0 || sf_seek (file, 0, SEEK_SET) != 0)
        return true;

    const auto start = stream->input->getPosition();

    if (start == dataChunk.offset)
        return true;

    error = "has chunks that contradict each other (its audio could start at byte "
        + juce::String (juce::jmin (start, dataChunk.offset)) + " or at byte "
        + juce::String (juce::jmax (start, dataChunk.offset)) + "); export it again from the program that made it";
    return false;
}

void AudioInput::describe (const SF_INFO& info)
{
    numChannels = info.channels;
    sampleRate = info.samplerate;
    bitsPerSample = pcmBits (info.format);
    bytesPerFrame = storedBytes (info.format) * info.channels;
    floatingPoint =
        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    length = claimedLength = juce::jmax ((sf_count_t) 0, info.frames);
}

bool AudioInput::checkDataChunk (const DataChunk& dataChunk, juce::int64 framesRead, juce::String& error)
{
    if (dataChunk.claimed == 0 && ! dataChunk.nextIsChunk)
    {
        error = "claims no audio in its header, but " + juce::String (dataChunk.present)
            + " bytes follow it (a recording that was never finished? its header needs repairing)";
        return false;
    }

    if (! dataChunk.truncated())
        return true;

    // The frames the header claims, where each frame has a fixed size;
    // otherwise at least one more than the file holds.
    claimedLength = bytesPerFrame > 0 ? dataChunk.claimed / (juce::int64) bytesPerFrame : claimedLength + 1;

    if (framesRead <= 0)
    {
        error = "holds none of the audio its header claims (" + juce::String (dataChunk.claimed)
            + " bytes): the file ends after its header";
        return false;
    }

    return true;
}

AudioInput::~AudioInput()
{
    if (file != nullptr)
        sf_close (file);
}

int AudioInput::read (juce::AudioBuffer<float>& buffer, int numFrames, juce::String& error)
{
    jassert (buffer.getNumChannels() >= numChannels && buffer.getNumSamples() >= numFrames);

    if (file == nullptr)
    {
        error = "cannot be read again from its start";
        return -1;
    }

    // libsndfile gives interleaved frames: read in pieces of at most 4096
    // frames, so the scratch stays small whatever the block size.
    constexpr int piece = 4096;
    interleaved.resize ((size_t) (piece * numChannels));
    int done = 0;

    while (done < numFrames && ! endReached)
    {
        const auto wanted = juce::jmin (piece, numFrames - done);
        const auto got = (int) sf_readf_float (file, interleaved.data(), wanted);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel, done);

            for (int i = 0; i < got; ++i)
                out[i] = interleaved[(size_t) (i * numChannels + channel)];
        }

        done += juce::jmax (0, got);

        if (got < wanted)
        {
            endReached = true;

            // A decoder that fails before the first frame has nothing to give.
            if (position + done == 0 && sf_error (file) != SF_ERR_NO_ERROR)
            {
                error = "cannot be decoded: " + reasonText (sf_strerror (file));
                return -1;
            }
        }
    }

    position += done;
    return done;
}

bool AudioInput::countFrames (juce::String& error)
{
    juce::AudioBuffer<float> scratch (numChannels, 4096);
    int got = 0;

    while ((got = read (scratch, scratch.getNumSamples(), error)) > 0)
    {
    }

    if (got < 0)
        return false;

    length = claimedLength = position;

    if (! rewind())
    {
        error = "cannot be read again from its start";
        return false;
    }

    return true;
}

bool AudioInput::rewind()
{
    endReached = false;
    position = 0;

    if (sf_seek (file, 0, SEEK_SET) == 0)
        return true;

    // libsndfile cannot seek in some streams (a FLAC file without frames):
    // open it again from its first byte.
    sf_close (file);
    file = nullptr;

    if (! stream->input->setPosition (0))
        return false;

    SF_INFO info {};
    file = stream->open (info);
    return file != nullptr && info.channels == numChannels;
}

bool AudioInput::seek (juce::int64 frame)
{
    if (file == nullptr || frame < 0)
        return false;

    endReached = false;

    if (sf_seek (file, frame, SEEK_SET) == frame)
    {
        position = frame;
        return true;
    }

    // A stream libsndfile cannot seek in: read up to the frame from the start.
    if (! rewind())
        return false;

    juce::AudioBuffer<float> scratch (numChannels, 4096);
    juce::String error;

    while (position < frame)
        if (read (scratch, (int) juce::jmin ((juce::int64) 4096, frame - position), error) <= 0)
            return false;

    return true;
}

std::unique_ptr<AudioInput> openAudioFile (const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();

    if (! file.exists())
    {
        error = "input " + name + " does not exist";
        return {};
    }

    if (file.isDirectory())
    {
        error = "input " + name + " is a directory, not an audio file";
        return {};
    }

    auto stream = file.createInputStream();

    if (stream == nullptr || stream->failedToOpen())
    {
        error = "cannot read input " + name
            + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage() : juce::String());
        return {};
    }

    auto input = AudioInput::open (std::move (stream), error);

    if (input == nullptr)
        error = "input " + name + " " + error;

    return input;
}

} // namespace AudioFiles
