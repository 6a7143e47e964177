#pragma once

#include "cli/Messages.h"

#include <juce_core/juce_core.h>

namespace Render
{
/** Why a step of a render cannot go on, in one line. A step throws it; the
    command catches it, prints it and ends with status 1, and every file the
    render had begun is removed on the way out. */
struct Failure
{
    juce::String message;
};

[[noreturn]] inline void fail (const juce::String& message) { throw Failure { message }; }

/** Runs a command's steps: their exit status, or 1 after printing the
    Failure one of them threw. */
template <typename Steps>
int runSteps (Steps&& steps)
{
    try
    {
        return steps();
    }
    catch (const Failure& stopped)
    {
        printError (stopped.message);
        return ExitStatus::failure;
    }
}
} // namespace Render
