#pragma once

#include "cli/Options.h"

namespace Render
{
/** --demo DIR: writes a synthesised groove and renders its stems and plot
    into DIR. Returns the exit status. */
int runDemo (const Options& options);
} // namespace Render
