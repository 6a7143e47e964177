#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

/** The renderer's calls that differ from one operating system to another,
    behind one small interface: the command line's arguments, whether
    standard error is a terminal, opening an audio file for writing by its
    name, and removing files when the process is interrupted or crashes.
    PosixSystem.cpp implements it for Linux. */
namespace Render::System
{
/** The arguments after the program's name, as Unicode text. */
juce::StringArray arguments (int argc, char** argv);

/** Whether standard error is a terminal, where a progress bar can be redrawn. */
bool errorOutputIsTerminal();

/** libsndfile's sf_open for a file given by name, with the name in the form
    the system's file calls take. */
SNDFILE* openSoundFile (const juce::File& file, int mode, SF_INFO& info);

/** A path kept for removal by the termination handler: converted to the
    system's form beforehand and held in fixed storage, so that removing it
    allocates nothing. */
struct HandlerPath
{
    static constexpr size_t capacity = 4096;
    char text[capacity] {};   // the system's form of the path, zero-terminated

    /** Takes the path; false when it does not fit. */
    bool assign (const juce::File& path);
};

/** Removes a file, or a folder if it is empty; safe inside the termination handler. */
void removeFile (const HandlerPath& path) noexcept;
void removeEmptyFolder (const HandlerPath& path) noexcept;

/** Makes `handler` run when the process is interrupted (Ctrl-C, a kill, a
    hang-up) or crashes, after which the process ends as it would have
    without it. An interruption the process was started to ignore stays
    ignored. */
void onTermination (void (*handler)() noexcept);
} // namespace Render::System
