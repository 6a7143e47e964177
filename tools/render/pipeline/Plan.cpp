/*
 * Settles the threshold and the expected length before the processors are built. Without analysis
 * the job's parameters and the input's length go straight through. With it, the input is read to
 * the end and rewound, and the findings replace both values, so the render has to take its
 * parameters from the plan and not from the job.
 */
#include "Plan.h"

#include "Failure.h"
#include "processor/Settings.h"
#include "processor/Stems.h"

namespace Render
{
namespace
{
// The analysis pass, with the HQ and trim settings the processor will have.
LevelAnalysis analyse (const RenderJob& job, AudioInput& input)
{
    QuillanthorpeAudioProcessor probe;
    configureProcessor (probe, job.preset, job.parameters);
    const auto* hq = dynamic_cast<juce::AudioParameterBool*> (findParameter (probe, "hq"));
    const auto* trim = dynamic_cast<juce::AudioParameterFloat*> (findParameter (probe, "trimInput"));
    jassert (hq != nullptr && trim != nullptr);

    LevelAnalysis analysis;
    juce::String error;

    // rewind() is tried only after a successful analysis. If it fails, error is still empty, which
    // selects "cannot be read again".
    if (! analyseLevels (input, job.blockSize, hq->get(), trim->get(), job.showProgress, analysis, error) || ! input.rewind())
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

    // A missing suggestion stops the render just for --threshold auto; a plain analysis goes on
    // with the job's own threshold.
    if (const auto& split = plan.analysis.split; split.thresholdDb.has_value())
        plan.parameters.threshold = (float) *split.thresholdDb;
    else if (job.autoThreshold)
        fail ("--threshold auto: no threshold suggested for " + job.input.getFileName() + ": " + split.reason);

    return plan;
}
} // namespace Render
