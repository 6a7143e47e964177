/*
 * Streams samples through libsndfile into the temporary file of an AtomicFile, which takes the
 * destination's name only in commit(). Calls run open(), write() per block, then commit(). Error
 * messages name the destination, since the temporary name would mean nothing to the user.
 */
#include "AudioOutput.h"

#include "system/System.h"

namespace Render
{
AudioOutput::AudioOutput (const juce::File& target, const AudioFiles::OutputFormat& outputFormat, double rate,
                          int channels)
    : file (target), writer (outputFormat, rate, channels)
{
}

// The handle is closed here, before the members are destroyed, so file outlives the handle that
// writes to it.
AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open (juce::String& error)
{
    SF_INFO info;

    if (! writer.describe (info, file.getTarget().getFullPathName(), error))
        return false;

    sndfile = System::createSoundFile (file.getTemporaryFile(), info);

    if (sndfile == nullptr)
    {
        // No handle exists after a failed open, so libsndfile is asked for its global last error.
        error = "cannot write " + file.getTarget().getFullPathName() + ": " + juce::String (sf_strerror (nullptr));
        return false;
    }

    AudioFiles::SampleWriter::prepare (sndfile);
    return true;
}

bool AudioOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer.write (sndfile, buffer, numSamples);
}

bool AudioOutput::close()
{
    if (sndfile == nullptr)
        return true;

    const auto status = System::closeSoundFile (sndfile);
    sndfile = nullptr;
    return status == 0;
}

bool AudioOutput::commit (juce::String& error)
{
    if (! close())
    {
        error = "cannot write " + file.getTarget().getFullPathName() + " (disk full?)";
        return false;
    }

    return file.commit (error);
}

} // namespace Render
