/*
 * Turns a finished render into files, using the RenderResult that runBlocks filled. The audio
 * comes last: a Failure while writing the plot, preset or report leaves this function before the
 * audio files are moved into place.
 */
#include "Commit.h"

#include "analysis/Report.h"

namespace Render
{
namespace
{
// The hits as plot marks: Pop or Ghost as the gate decided, and whether
// that disagrees with the hit's side of the split.
std::vector<WaveformPlot::HitMark> plotMarks (const Analysis::LevelAnalysis& analysis,
                                              const Analysis::GateVerdicts& verdicts)
{
    // Index i means the same hit in both arguments, because the result's verdicts were built from
    // this plan's hits.
    std::vector<WaveformPlot::HitMark> marks;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        marks.push_back ({ analysis.hits[i].start, (float) analysis.hits[i].peakDb(), verdicts.isPop (i),
                           Analysis::isMisclassified (analysis, verdicts, i) });

    return marks;
}

juce::Image drawPlot (const RenderJob& job, const RenderPlan& plan, const RenderResult& result, WaveformPlot& plot)
{
    WaveformPlot::Labels labels;
    // For example "loop.wav   threshold -20.0 dB (suggested), release 40.0 ms"; the numbers are
    // what the plug-in reported, not what was requested.
    labels.title = job.input.getFileName() + "   threshold " + juce::String (result.thresholdDb, 1)
        + (plan.analysis.split.thresholdDb.has_value() ? " dB (suggested)" : " dB") + ", release "
        + juce::String (result.releaseMs, 1) + " ms";
    labels.thresholdDb = result.thresholdDb;
    labels.inputTrimDb = result.trimDb;

    // The verdicts are fed under this same condition in runBlocks, so without analysis there are
    // none to mark.
    if (job.analysing())
        plot.setHits (plotMarks (plan.analysis, result.verdicts));

    return plot.render (labels);
}
} // namespace

void commitOutputs (const RenderJob& job, const RenderPlan& plan, const RenderResult& result, RenderOutputs& outputs)
{
    if (auto* plot = outputs.getPlot())
        writePlot (job.plot, drawPlot (job, plan, result, *plot));

    if (job.presetOut != juce::File())
        writePreset (job.presetOut, result.state);

    if (job.json != juce::File())
        writeText (
            job.json,
            Analysis::analysisJson (job.input.getFileName(), plan.analysis, result.verdicts, result.thresholdDb));

    outputs.commit();
}
} // namespace Render
