#pragma once

#include "Blocks.h"

namespace Render
{
/** Everything rendered: the plot, the preset and the JSON report are
    written whole, then the audio files move into place. A Failure says
    which could not be written; the audio files are then left out too. */
void commitOutputs (const RenderJob& job, const RenderPlan& plan, const RenderResult& result, RenderOutputs& outputs);
} // namespace Render
