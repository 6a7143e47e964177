#pragma once

#include "Job.h"
#include "analysis/Analysis.h"
#include "state/ParameterState.h"

namespace Render
{
/** What the render runs with, settled before its first block. */
struct RenderPlan
{
    ParameterState parameters;        // the job's, the threshold then set to the one the analysis suggests
    Analysis::LevelAnalysis analysis; // the notes and their split; empty unless the job analyses
    juce::int64 length = 0;           // the frames the render expects
};

/** Plans the render. When the job analyses, the level analysis reads the
    whole input once first, on the key the render's gate will see, and the
    input is rewound for the render; a Failure says why it could not be, or
    why --threshold auto has no threshold to use. */
RenderPlan planRender (const RenderJob& job, AudioFiles::AudioInput& input);
} // namespace Render
