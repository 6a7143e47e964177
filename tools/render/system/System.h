#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

/** The renderer's calls that differ from one operating system to another,
    behind one small interface: the command line's arguments, text on standard
    output and standard error, whether standard error is a terminal, writing
    an audio file by its name, and removing files when the process is
    interrupted or crashes. PosixSystem.cpp implements it for Linux,
    WindowsSystem.cpp for Windows. */
namespace Render::System
{
/** The arguments after the program's name, as Unicode text. (Windows ignores
    argc and argv: it reads the wide-character command line, which holds
    every character of a file name.) */
juce::StringArray arguments (int argc, char** argv);

enum class Stream
{
    output,
    error
};

/** Writes text to standard output or standard error, flushed, so that a
    terminal shows every character: UTF-8 bytes to a file or a pipe, and
    characters to a Windows console. */
void write (Stream stream, const juce::String& text);

/** Whether standard error is a terminal, where a progress bar can be redrawn. */
bool errorOutputIsTerminal();

/** Creates an audio file for writing through libsndfile, with the name in
    the form the system's file calls take. Close it with closeSoundFile: on
    Windows the file's handle stays known to the termination handler, which
    must close it before the file can be removed. */
SNDFILE* createSoundFile (const juce::File& file, SF_INFO& info);

/** Closes a file from createSoundFile; sf_close's status. */
int closeSoundFile (SNDFILE* file);

// The system's form of a path: UTF-16 for Windows' wide-character calls,
// bytes (UTF-8) for POSIX's.
#if defined(_WIN32)
using PathCharacter = wchar_t;
#else
using PathCharacter = char;
#endif

/** A path kept for removal by the termination handler: converted to the
    system's form beforehand and held in fixed storage, so that removing it
    allocates nothing. */
struct HandlerPath
{
    static constexpr size_t capacity = 4096;
    PathCharacter text[capacity] {}; // zero-terminated

    /** Takes the path; false when it does not fit. */
    bool assign (const juce::File& path);
};

/** Removes a file, or a folder if it is empty; safe inside the termination handler. */
void removeFile (const HandlerPath& path) noexcept;
void removeEmptyFolder (const HandlerPath& path) noexcept;

/** This process as the renderer's temporary files name their owner: its ID
    and the time it started ("1234-5678"), which a later process that gets
    the same ID does not share. */
juce::String processTag();

/** Whether the process a tag of processTag() names still runs: false only
    when no process has that ID, or the one that has it started at another
    time. */
bool isRunning (const juce::String& tag);

/** Makes `handler` run when the process is interrupted or crashes, after
    which the process ends as it would have without it. On Linux: Ctrl-C, a
    kill, a hang-up (SIGINT, SIGTERM, SIGHUP) and the crash signals. On
    Windows: Ctrl+C, Ctrl+Break, a closed console window, logoff and shutdown
    (the console control events), an unhandled exception and abort(). An
    interruption the process was started to ignore stays ignored. */
void onTermination (void (*handler)() noexcept);
} // namespace Render::System
