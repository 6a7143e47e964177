/*
 * Opens audio input, chooses a matching output format, checks the destination and writes results
 * so that the destination changes only on success. AudioOutput and writeFileAtomically both go
 * through AtomicFile: open creates a temporary file, the content is written there, and commit
 * moves it over the target. Returning early without commit is the normal way to give up. Failures
 * are reported as one line of text, mostly through an error argument, and no exceptions are thrown
 * on purpose.
 */
#include "AudioFiles.h"

#include <filesystem>

namespace Render
{
juce::AudioFormatManager& audioFormats()
{
    static juce::AudioFormatManager manager;

    // Registers the formats on the first call only; the manager owns them from then on. The
    // pointers handed out in OutputFormat therefore stay valid as long as this static does.
    if (manager.getNumKnownFormats() == 0)
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
    }

    return manager;
}

// The checks go from the general to the specific so that the message names the real cause: a
// missing file or a folder would otherwise end up as an unreadable one.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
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
        error = "cannot read input " + name + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage() : juce::String());
        return {};
    }

    // The reader takes over the stream, and the stream is also freed when no format recognises it.
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (std::move (stream)));

    if (reader == nullptr)
    {
        error = "input " + name + " is not a readable WAV, AIFF or FLAC file (unsupported format or corrupt)";
        return {};
    }

    // Later code divides by the sample rate and allocates by channel count. Writing the test as
    // not greater than zero also turns away a rate that is not a number.
    if (reader->numChannels == 0 || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
    {
        error = "input " + name + " is corrupt: " + juce::String (reader->numChannels) + " channels at "
              + juce::String (reader->sampleRate) + " Hz";
        return {};
    }

    return reader;
}

// On failure the returned format is null and error is set. The extension alone decides the format;
// the input decides only the depth.
OutputFormat chooseOutputFormat (const juce::File& target, const juce::AudioFormatReader& input,
                                 bool asFloat, juce::String& error)
{
    const auto extension = target.getFileExtension().toLowerCase();
    OutputFormat result;

    // The list is spelled out so that only the extensions named in the error text are accepted,
    // whatever else a registered format may claim.
    if (extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac")
        result.format = audioFormats().findFormatForFileExtension (extension);

    if (result.format == nullptr)
    {
        error = "cannot tell the format of " + target.getFullPathName()
              + ": the name must end in .wav, .aif, .aiff or .flac";
        return {};
    }

    const auto depths = result.format->getPossibleBitDepths();
    const auto formatName = result.format->getFormatName();

    // 32-bit WAV is always written as IEEE float by JUCE's writer.
    if (asFloat || input.usesFloatingPointData)
    {
        // Depth 32 stands for float here, so a format without it cannot take a float input even
        // when --float was not given.
        if (! depths.contains (32))
        {
            error = formatName + " cannot hold 32-bit float samples ("
                  + (asFloat ? juce::String ("--float") : juce::String ("the input is float"))
                  + "); write a .wav file instead";
            return {};
        }

        result.bitsPerSample = 32;
        return result;
    }

    result.bitsPerSample = (int) input.bitsPerSample;

    // The depth is never changed silently: an 8-bit input to a .flac target is refused, since FLAC
    // is offered at 16 and 24 bits.
    if (! depths.contains (result.bitsPerSample))
    {
        juce::StringArray allowed;

        for (auto depth : depths)
            allowed.add (juce::String (depth));

        error = formatName + " cannot hold the input's " + juce::String (result.bitsPerSample)
              + "-bit samples (it takes " + allowed.joinIntoString (", ") + " bits); write a .wav file or use --float";
        return {};
    }

    return result;
}

juce::String checkDestination (const juce::File& target, bool force, const juce::File& input)
{
    const auto name = target.getFullPathName();

    // This comes before the force check, so --force cannot overwrite the input. A default File
    // means there is no input to compare.
    if (input != juce::File())
    {
        std::error_code ec;
        const std::filesystem::path a (input.getFullPathName().toStdString());
        const std::filesystem::path b (name.toStdString());

        // Comparing names misses links and other spellings of one path, so an existing target is
        // also compared on disk. The form with ec reports failure as false and does not throw.
        if (target == input || (target.exists() && std::filesystem::equivalent (a, b, ec)))
            return "output " + name + " is the input file; choose another name";
    }

    if (target.isDirectory())
        return "output " + name + " is a directory";

    if (target.exists() && ! force)
        return "output " + name + " exists (use --force to overwrite it)";

    if (! target.getParentDirectory().isDirectory())
        return "cannot write " + name + ": " + target.getParentDirectory().getFullPathName()
             + " is not an existing folder";

    return {};
}

//==============================================================================
AtomicFile::AtomicFile (const juce::File& destination)
    : target (destination),
      temporary (destination, juce::TemporaryFile::useHiddenFile)
{
}

AtomicFile::~AtomicFile()
{
    // The stream must be closed before the temporary file can be removed.
    stream.reset();
}

juce::FileOutputStream* AtomicFile::open (juce::String& error)
{
    stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (stream->failedToOpen())
    {
        error = "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        stream.reset();
        return nullptr;
    }

    return stream.get();
}

bool AtomicFile::commit (juce::String& error)
{
    // After releaseStream there is no stream here, and this part is skipped. Whoever took the
    // stream must have closed it before calling commit.
    if (stream != nullptr)
    {
        stream->flush();
        // Buffered bytes may fail only when flushed, so the status is read after flush and before
        // the stream is gone.
        const auto ok = stream->getStatus().wasOk();
        // Closed before the move, because Windows does not replace or rename a file that is still
        // open.
        stream.reset();

        if (! ok)
        {
            error = "cannot write " + target.getFullPathName() + " (disk full?)";
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the finished file into place as " + target.getFullPathName();
        return false;
    }

    return true;
}

//==============================================================================
AudioOutput::AudioOutput (const juce::File& target, const OutputFormat& outputFormat, double rate, int channels)
    : file (target), format (outputFormat), sampleRate (rate), numChannels (channels)
{
}

bool AudioOutput::open (juce::String& error)
{
    if (file.open (error) == nullptr)
        return false;

    // The stream is held locally until a writer exists, so that exactly one owner closes it on
    // either path.
    auto stream = file.releaseStream();
    writer.reset (format.format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                  format.bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write " + file.getTarget().getFullPathName() + ": " + format.format->getFormatName()
              + " does not take " + juce::String (numChannels) + " channels of " + juce::String (format.bitsPerSample)
              + "-bit samples at " + juce::String (sampleRate) + " Hz";
        return false; // stream is still ours and closes here
    }

    stream.release(); // now owned by the writer
    return true;
}

// Needs a successful open first. An empty block counts as written and does not reach the writer.
bool AudioOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return numSamples == 0 || writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

bool AudioOutput::commit (juce::String& error)
{
    writer.reset(); // finishes the header and closes the stream
    // The stream went to the writer in open, so this call only moves the file.
    return file.commit (error);
}

bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error)
{
    AtomicFile file (target);
    auto* stream = file.open (error);

    if (stream == nullptr)
        return false;

    // When fill fails, leaving without commit discards the partial content and keeps an older
    // target as it was.
    if (! fill (*stream))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return file.commit (error);
}
} // namespace Render
