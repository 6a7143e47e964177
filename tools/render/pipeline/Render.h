#pragma once

#include "cli/Options.h"

namespace Render
{
/** Exit statuses: 0 success, 1 a file or processing problem, 2 a command-line problem. */
enum ExitStatus
{
    success = 0,
    failure = 1,
    usageError = 2
};

/** Prints one error line on standard error. */
void printError (const juce::String& message);

/** Prints one warning line on standard error (the render still succeeds). */
void printWarning (const juce::String& message);

/** Renders options.input into options.output and the stems, plot and preset
    files the options ask for. Either every requested file is written or none is. */
int renderFile (const Options& options);

/** Writes only the preset (--save-preset without an input file). */
int savePresetOnly (const Options& options);
} // namespace Render
