#include "Render.h"

#include "Commit.h"
#include "Failure.h"
#include "Summary.h"
#include "io/Destination.h"
#include "processor/Settings.h"

#include "PluginProcessor.h"

namespace Render
{
namespace
{
std::unique_ptr<AudioInput> openInput (const juce::File& file)
{
    juce::String error;
    auto input = openAudioFile (file, error);

    if (input == nullptr)
        fail (error);

    return input;
}
} // namespace

int renderFile (const Options& options)
{
    return runSteps ([&options]
    {
        const auto inputFile = resolvePath (options.input);
        auto input = openInput (inputFile);
        const auto job = resolveJob (options, inputFile, *input);
        const auto plan = planRender (job, *input);

        StemProcessors processors (configuredSettings (job.preset, plan.parameters), job.needsStems());
        processors.prepare (input->getSampleRate(), job.blockSize, input->getNumChannels());

        RenderOutputs outputs (job, input->getSampleRate(), input->getNumChannels(), plan.length);
        const auto result = runBlocks (job, plan, *input, processors, outputs);
        commitOutputs (job, plan, result, outputs);
        reportRender (job, plan, result);
        return success;
    });
}

int savePresetOnly (const Options& options)
{
    return runSteps ([&options]
    {
        const auto target = resolvePath (options.savePresetFile);

        if (const auto problem = checkDestination (target, options.force); problem.isNotEmpty())
            fail (problem);

        const auto preset = loadPreset (options.presetFile);
        QuillanthorpeAudioProcessor processor;
        configureProcessor (processor, preset, options.parameters);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        writePreset (target, state);

        if (! options.quiet)
            printOutput ("wrote " + target.getFullPathName() + "\n");

        return success;
    });
}
} // namespace Render
