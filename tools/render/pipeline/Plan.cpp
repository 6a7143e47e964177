#include "Plan.h"

#include "Failure.h"
#include "ProcessingChain.h"
#include "settings/Settings.h"
#include "cli/Progress.h"

namespace Render
{
namespace
{
// The whole input through the level analysis, block by block as the render
// will hand it to the processor, with a progress bar on the terminal.
bool analyseLevels (AudioFiles::AudioInput& input, int blockSize, bool hq, float trimDb, bool showProgress,
                    Analysis::LevelAnalysis& analysis, juce::String& error)
{
    Analysis::LevelAnalyser analyser (input.getSampleRate(), input.getNumChannels(), hq, trimDb, blockSize);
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
} // namespace

RenderPlan planRender (const RenderJob& job, AudioFiles::AudioInput& input)
{
    RenderPlan plan { configuredParameters (job.preset, job.parameters), {}, input.getLength() };

    if (! job.analysing())
        return plan;

    // The analysis pass, with the HQ and trim settings the processor will have.
    const auto settings = ProcessingChain::Settings::fromParameterValues (plan.parameters.values());
    juce::String error;

    if (! analyseLevels (input, job.blockSize, settings.hq, settings.trimInput, job.showProgress, plan.analysis, error)
        || ! input.rewind())
        fail ("input " + job.input.getFullPathName() + " " + (error.isNotEmpty() ? error : "cannot be read again"));

    // The real length, should the file end before its header says.
    plan.length = plan.analysis.length;

    const auto choice = Analysis::chooseThreshold (plan.analysis, job.autoThreshold, job.input.getFileName());

    if (choice.refusal.isNotEmpty())
        fail (choice.refusal);

    if (choice.thresholdDb.has_value())
        plan.parameters.set (Parameters::Index::gateThr, *choice.thresholdDb);

    return plan;
}
} // namespace Render
