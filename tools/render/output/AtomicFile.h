#pragma once

#include "Cleanup.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Render
{
/** A file written beside its destination under a temporary name and renamed
    over it only by commit(): an abandoned one leaves nothing behind, and
    neither does a render ended by a signal. The name tells whose it is:
    ".NAME.PID-START.render-part" (PID and START the process's, see
    System::processTag), so that a later render can tell the leftovers of
    one killed outright (removeStaleTemporaryFiles). */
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
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** The temporary name for a destination, for this process. */
    static juce::File temporaryFor (const juce::File& target);

private:
    juce::File target;
    juce::File temporary;
    Cleanup::Registration registration; // the temporary file, until it is gone
    std::unique_ptr<juce::FileOutputStream> stream;
};

/** Removes from a folder the temporary files of renders that were killed
    outright (so that no signal handler ran): only files whose name is an
    AtomicFile's and whose owner no longer runs; another render's, still at
    work, stay, and so does anything else. Returns the files removed. */
juce::Array<juce::File> removeStaleTemporaryFiles (const juce::File& folder);

/** Writes a whole file through an AtomicFile: fill writes the content. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error);
} // namespace Render
