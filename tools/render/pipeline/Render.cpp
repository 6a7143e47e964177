/*
 * Runs the command's two jobs, a full render and writing a preset alone, each as a sequence of
 * steps inside runSteps(). In a render each step feeds the next: the opened input settles the job,
 * the job the plan, and the plan the processors and outputs.
 */
#include "Render.h"

#include "Commit.h"
#include "Failure.h"
#include "Summary.h"
#include "output/Destination.h"
#include "settings/Settings.h"

namespace Render
{
namespace
{
std::unique_ptr<AudioFiles::AudioInput> openInput (const juce::File& file)
{
    juce::String error;
    auto input = AudioFiles::openAudioFile (file, error);

    if (input == nullptr)
        fail (error);

    return input;
}
} // namespace

int renderFile (const Options& options)
{
    return runSteps (
        [&options]
        {
        const auto inputFile = resolvePath (options.input);
        auto input = openInput (inputFile);
        const auto job = resolveJob (options, inputFile, *input);
        const auto plan = planRender (job, *input);

        // The settings come from the plan, not the job, because the analysis may have replaced the
        // threshold.
        StemChain processors (ProcessingChain::Settings::fromParameterValues (plan.parameters.values()),
                              job.needsStems());
        processors.prepare (input->getSampleRate(), job.blockSize, input->getNumChannels());

        RenderOutputs outputs (job, input->getSampleRate(), input->getNumChannels(), plan.length);
        const auto result = runBlocks (job, plan, *input, processors, outputs);
        commitOutputs (job, plan, result, outputs);
        // Reported only after the commit, so the summary never describes files that failed to move
        // into place.
        reportRender (job, plan, result);
        return success;
    });
}

int savePresetOnly (const Options& options)
{
    return runSteps (
        [&options]
        {
        const auto target = resolvePath (options.savePresetFile);

        // The destination is checked before the preset is even loaded.
        if (const auto problem = checkDestination (target, options.force); problem.isNotEmpty())
            fail (problem);

        const auto preset = loadPreset (options.presetFile);
        writePreset (target, configuredParameters (preset, options.parameters).save());

        if (! options.quiet)
            printOutput ("wrote " + target.getFullPathName() + "\n");

        return success;
    });
}
} // namespace Render
