/*
 * Drives the render loop: each block read from the input goes through the stem chain, is measured,
 * and is handed to the outputs, with the gate's verdicts gathered on the way. The totals, the
 * file's real length and the settings in effect are filled in after the last block, and the
 * finished RenderResult feeds the commit step.
 */
#include "Blocks.h"

#include "Failure.h"
#include "cli/Progress.h"

namespace Render
{
namespace
{
// The next block of the input; 0 at its end.
int readBlock (const RenderJob& job, AudioFiles::AudioInput& input, juce::AudioBuffer<float>& block)
{
    // A negative count is a read error and becomes a Failure, so the loop in runBlocks sees only a
    // positive count or the 0 that ends it.
    juce::String error;
    const auto numSamples = input.read (block, job.blockSize, error);

    if (numSamples < 0)
        fail ("input " + job.input.getFullPathName() + " " + error);

    return numSamples;
}

// Only what the file really holds is rendered; a file that holds none of
// what its header claims is refused.
void checkSomethingRendered (const RenderJob& job, const AudioFiles::AudioInput& input)
{
    if (input.endsEarly() && input.getPosition() == 0)
        fail ("input " + job.input.getFullPathName() + " holds none of the " + juce::String (input.getClaimedLength())
              + " frames its header claims (damaged or cut off after its header)");
}

// The settings as the configured plug-in reports them, and its state when
// the job saves it.
void readSettings (const RenderJob& job, const RenderPlan& plan, RenderResult& result)
{
    result.thresholdDb = plan.parameters.reported (Parameters::Index::gateThr);
    result.releaseMs = plan.parameters.reported (Parameters::Index::gateRel);
    result.trimDb = plan.parameters.reported (Parameters::Index::trimInput);

    // Left empty otherwise; commitOutputs tests the same condition before it writes the state.
    if (job.presetOut != juce::File())
        result.state = plan.parameters.save();
}
} // namespace

// Peaks are the maximum over all channels and blocks so far. Energies are plain sums of squares
// over the channels, not averages: two stereo samples of 0.5 in Pops add 4 x 0.25 = 1.0. Only the
// first numSamples count, as the last block can be shorter than the buffer.
void RenderResult::measure (const juce::AudioBuffer<float>& input, const StemChain& processors, int numSamples)
{
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        inputPeak = juce::jmax (inputPeak, (double) input.getMagnitude (channel, 0, numSamples));
        outputPeak = juce::jmax (outputPeak, (double) processors.getMix().getMagnitude (channel, 0, numSamples));

        if (processors.hasStems())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                popsEnergy += juce::square ((double) processors.getPops().getSample (channel, i));
                ghostsEnergy += juce::square ((double) processors.getGhosts().getSample (channel, i));
            }
        }
    }
}

RenderResult runBlocks (const RenderJob& job, const RenderPlan& plan, AudioFiles::AudioInput& input,
                        StemChain& processors, RenderOutputs& outputs)
{
    RenderResult result (plan.analysis.hits);
    result.sampleRate = input.getSampleRate();
    result.numChannels = input.getNumChannels();
    juce::AudioBuffer<float> block (result.numChannels, job.blockSize);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    {
        // The inner scope ends the progress bar before a later Failure can be printed.
        ProgressBar progress (job.showProgress, job.analyse ? "checking" : "rendering");

        while (const auto numSamples = readBlock (job, input, block))
        {
            processors.process (block, numSamples);
            result.measure (block, processors, numSamples);
            outputs.write (block, processors, numSamples);

            if (job.analysing())
                result.verdicts.add (processors.getPops(), processors.getGhosts(), numSamples);

            progress.update (input.getPosition(), plan.length);
        }
    }

    checkSomethingRendered (job, input);
    result.elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    result.frames = input.getPosition();
    result.claimedFrames = input.getClaimedLength();
    result.endsEarly = input.endsEarly();
    readSettings (job, plan, result);
    return result;
}
} // namespace Render
