#include "Plan.h"

#include "Failure.h"
#include "processor/Settings.h"
#include "cli/Progress.h"

namespace Render
{
namespace
{
// The whole input through the level analysis, block by block as the render
// will hand it to the processor, with a progress bar on the terminal.
bool analyseLevels (AudioInput& input, int blockSize, bool hq, float trimDb, bool showProgress,
                    LevelAnalysis& analysis, juce::String& error)
{
    LevelAnalyser analyser (input.getSampleRate(), input.getNumChannels(), hq, trimDb, blockSize);
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    ProgressBar progress (showProgress, "analysing");

    while (const auto numSamples = input.read (block, blockSize, error))
    {
        if (numSamples < 0)
            return false;

        analyser.process (block, numSamples);
        progress.update (input.getPosition(), input.getLength());
    }

    analysis = analyser.finish();
    return true;
}

// The analysis pass, with the HQ and trim settings the processor will have.
LevelAnalysis analyse (const RenderJob& job, AudioInput& input)
{
    const auto settings = configuredSettings (job.preset, job.parameters);
    LevelAnalysis analysis;
    juce::String error;

    if (! analyseLevels (input, job.blockSize, settings.hq, settings.trimInput, job.showProgress, analysis, error)
        || ! input.rewind())
        fail ("input " + job.input.getFullPathName() + " " + (error.isNotEmpty() ? error : "cannot be read again"));

    return analysis;
}
} // namespace

RenderPlan planRender (const RenderJob& job, AudioInput& input)
{
    RenderPlan plan { job.parameters, {}, input.getLength() };

    if (! job.analysing())
        return plan;

    plan.analysis = analyse (job, input);

    // The real length, should the file end before its header says.
    plan.length = plan.analysis.length;

    if (const auto& split = plan.analysis.split; split.thresholdDb.has_value())
        plan.parameters.threshold = (float) *split.thresholdDb;
    else if (job.autoThreshold)
        fail ("--threshold auto: no threshold suggested for " + job.input.getFileName() + ": " + split.reason);

    return plan;
}
} // namespace Render
