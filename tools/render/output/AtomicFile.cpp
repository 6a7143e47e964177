#include "AtomicFile.h"

namespace Render
{
AtomicFile::AtomicFile (const juce::File& destination)
    : target (destination), temporary (destination, juce::TemporaryFile::useHiddenFile),
      registration (temporary.getFile(), Cleanup::Registration::Kind::file)
{
}

AtomicFile::~AtomicFile()
{
    // The stream must be closed before the temporary file can be removed,
    // and the file removed while the signal handlers still know it.
    stream.reset();
    temporary.deleteTemporaryFile();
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
    if (stream != nullptr)
    {
        stream->flush();
        const auto ok = stream->getStatus().wasOk();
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

bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error)
{
    AtomicFile file (target);
    auto* stream = file.open (error);

    if (stream == nullptr)
        return false;

    if (! fill (*stream))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return file.commit (error);
}
} // namespace Render
