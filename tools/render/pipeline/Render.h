#pragma once

#include "cli/Options.h"

namespace Render
{
/** Renders options.input into options.output and the stems, plot and preset
    files the options ask for. Either every requested file is written or none
    is. Returns the exit status. */
int renderFile (const Options& options);

/** Writes only the preset (--save-preset without an input file). */
int savePresetOnly (const Options& options);
} // namespace Render
