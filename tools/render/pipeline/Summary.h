#pragma once

#include "Blocks.h"

namespace Render
{
/** Tells what the render did: a warning when the input ended before its
    header says (even with --quiet); then, unless quiet, the analysis report
    (--analyse), or the threshold chosen (--threshold auto) and a line on
    the input's and output's levels. */
void reportRender (const RenderJob& job, const RenderPlan& plan, const RenderResult& result);
} // namespace Render
