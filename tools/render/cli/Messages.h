#pragma once

#include <juce_core/juce_core.h>

namespace Render
{
/** Exit statuses: 0 success, 1 a file or processing problem, 2 a command-line problem. */
enum ExitStatus
{
    success = 0,
    failure = 1,
    usageError = 2
};

/** Prints text on standard output as it is (the caller ends its lines). */
void printOutput (const juce::String& text);

/** Prints one error line on standard error. */
void printError (const juce::String& message);

/** Prints one warning line on standard error (the render still succeeds). */
void printWarning (const juce::String& message);
} // namespace Render
