/*
 * Writes files so that the target is replaced only once its content is complete. An AtomicFile
 * works on a sibling file: open() hands out the stream, commit() closes it and moves the file over
 * the target, and the destructor deletes whatever was not moved. The temporary name carries the
 * owning process's tag, by which removeStaleTemporaryFiles recognises the leftovers of processes
 * that no longer run.
 */
#include "AtomicFile.h"

#include "system/System.h"

#include <cstring>

namespace Render
{
namespace
{
constexpr const char* temporarySuffix = ".render-part";

// The owner's tag in a temporary file's name (".NAME.TAG.render-part"), or
// empty when the name is not such a file's.
juce::String ownerOf (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return {};

    // ".mix.wav.12-345.render-part" gives the tag "12-345". The length test demands a NAME between
    // the dots, and the isNotEmpty tests are needed because containsOnly accepts an empty text.
    const auto stem = name.dropLastCharacters ((int) std::strlen (temporarySuffix));
    const auto tag = stem.fromLastOccurrenceOf (".", false, false);
    const auto pid = tag.upToFirstOccurrenceOf ("-", false, false);
    const auto started = tag.fromFirstOccurrenceOf ("-", false, false);
    const bool digits = pid.containsOnly ("0123456789") && started.containsOnly ("0123456789");
    return digits && pid.isNotEmpty() && started.isNotEmpty() && stem.length() > tag.length() + 2 ? tag
                                                                                                  : juce::String();
}
} // namespace

juce::File AtomicFile::temporaryFor (const juce::File& target)
{
    static const auto tag = System::processTag();
    // A sibling shares the target's folder, so it can be renamed over it. ownerOf parses this
    // pattern and has to change with it.
    return target.getSiblingFile ("." + target.getFileName() + "." + tag + temporarySuffix);
}

AtomicFile::AtomicFile (const juce::File& destination)
    : target (destination), temporary (temporaryFor (destination)),
      registration (temporary, Cleanup::Registration::Kind::file)
{
}

AtomicFile::~AtomicFile()
{
    // The stream must be closed before the temporary file can be removed,
    // and the file removed while the signal handlers still know it.
    stream.reset();
    temporary.deleteFile();
}

juce::Array<juce::File> removeStaleTemporaryFiles (const juce::File& folder)
{
    juce::Array<juce::File> removed;

    if (! folder.isDirectory())
        return removed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto owner = ownerOf (file.getFileName());

        // The tests run in this order so that a live process keeps its file, and only a file that
        // was really deleted is listed.
        if (owner.isNotEmpty() && ! System::isRunning (owner) && file.deleteFile())
            removed.add (file);
    }

    return removed;
}

juce::FileOutputStream* AtomicFile::open (juce::String& error)
{
    // FileOutputStream appends to an existing file, so a leftover of the same name has to go
    // first.
    temporary.deleteFile();
    stream = std::make_unique<juce::FileOutputStream> (temporary);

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
        // Flushing pushes out buffered data so that a failed write shows in the status, which must
        // be read before reset() destroys the stream.
        stream->flush();
        const auto ok = stream->getStatus().wasOk();
        stream.reset();

        if (! ok)
        {
            error = "cannot write " + target.getFullPathName() + " (disk full?)";
            return false;
        }
    }

    // Windows may hold the target for a moment (a virus scanner, an indexer):
    // a few attempts, as JUCE's TemporaryFile makes.
    bool moved = false;

    // Each failed attempt waits 100 ms, so giving up takes about half a second.
    for (int attempt = 0; attempt < 5 && ! moved; ++attempt)
        if (! (moved = temporary.replaceFileIn (target)))
            juce::Thread::sleep (100);

    if (! moved)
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

    // On failure file goes out of scope uncommitted: its destructor removes the temporary file and
    // the target stays as it was.
    if (! fill (*stream))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return file.commit (error);
}
} // namespace Render
