#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Render::Cleanup
{
/** Makes an interruption or a crash (on Linux the signals SIGINT, SIGTERM
    and SIGHUP, and SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT) remove every
    registered path before the process ends as it would have without it. */
void installSignalHandlers();

/** A path removed if the process is killed while this object lives: a file
    is removed, a folder too once it is empty (after the files). The handler
    only reads what was set up here, so it stays safe in a signal. */
class Registration
{
public:
    enum class Kind
    {
        file,
        folder
    };

    Registration (const juce::File& path, Kind kind);
    ~Registration();

    Registration (const Registration&) = delete;
    Registration& operator= (const Registration&) = delete;

private:
    int slot = -1;
};

/** A folder a render has just created: removed again when this object goes
    (by then the render's temporary files in it are gone), unless keep() was
    called, and removed by the signal handlers too. A folder that someone
    else filled meanwhile stays. */
class CreatedFolder
{
public:
    explicit CreatedFolder (const juce::File& folder);
    ~CreatedFolder();

    /** The render succeeded: the folder stays. */
    void keep();

private:
    juce::File folder;
    std::optional<Registration> registration;
};
} // namespace Render::Cleanup
