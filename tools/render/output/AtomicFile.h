#pragma once

#include "Cleanup.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Render
{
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
    Cleanup::Registration registration; // the temporary file, until it is gone
    std::unique_ptr<juce::FileOutputStream> stream;
};

/** Writes a whole file through an AtomicFile: fill writes the content. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                          juce::String& error);
} // namespace Render
