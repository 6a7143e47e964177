/*
 * Turns the command line's options into a RenderJob with resolved paths, chosen formats and a
 * loaded preset, or throws a Failure. Destinations are checked before anything on disk is changed,
 * and leftovers of killed renders are removed last, so a refused job deletes nothing. An empty
 * juce::File stands for an output that was not asked for, and the checks rely on that.
 */
#include "Job.h"

#include "Failure.h"
#include "cli/Messages.h"
#include "output/AtomicFile.h"
#include "output/Destination.h"
#include "settings/Preset.h"
#include "settings/Settings.h"
#include "system/System.h"

#include "Identity.h"

namespace Render
{
namespace
{
void checkStemsFolder (const RenderJob& job)
{
    if (job.stemsDir.existsAsFile())
        fail ("--stems needs a folder, but " + job.stemsDir.getFullPathName() + " is a file");

    // Only the last folder of the path may be missing.
    if (job.createStemsDir && ! job.stemsDir.getParentDirectory().isDirectory())
        fail ("cannot create the stems folder " + job.stemsDir.getFullPathName()
              + ": its parent folder does not exist");
}

void checkPlotName (const juce::File& plot)
{
    if (plot != juce::File() && ! plot.hasFileExtension ("png"))
        fail ("the plot is a PNG image: its name must end in .png, got " + plot.getFileName());
}

// Every file the job writes, in the order they are checked.
juce::Array<juce::File> targetsOf (const RenderJob& job)
{
    juce::Array<juce::File> targets;
    const auto add = [&targets] (const juce::File& file)
    {
        if (file != juce::File())
            targets.add (file);
    };

    add (job.output);

    if (job.stemsDir != juce::File())
        for (auto name : { "pops.wav", "ghosts.wav", "mix.wav" })
            add (job.stemsDir.getChildFile (name));

    add (job.plot);
    add (job.presetOut);
    add (job.json);
    return targets;
}

// Compares every pair of resolved paths, as with --stems out and an output of out/mix.wav.
// checkDestination cannot notice this clash, because neither file need exist yet.
void checkNoneTwice (const juce::Array<juce::File>& targets)
{
    for (int i = 0; i < targets.size(); ++i)
        for (int j = i + 1; j < targets.size(); ++j)
            if (targets[i] == targets[j])
                fail ("two outputs would both be written to " + targets[i].getFullPathName());
}

// Targets directly inside a stems folder still to be created skip checkDestination, which would
// refuse them for their missing folder. The clash test therefore has to cover the whole list
// first.
void checkDestinations (const RenderJob& job, bool force)
{
    const auto targets = targetsOf (job);
    checkNoneTwice (targets);

    for (const auto& target : targets)
    {
        // A stem in a folder about to be created cannot exist yet.
        if (job.createStemsDir && target.getParentDirectory() == job.stemsDir)
            continue;

        if (const auto problem = checkDestination (target, force, job.input); problem.isNotEmpty())
            fail (problem);
    }
}

AudioFiles::OutputFormat formatFor (const juce::File& target, const AudioFiles::AudioInput& input,
                                    AudioFiles::Depth depth)
{
    juce::String error;
    const auto format = AudioFiles::chooseOutputFormat (target, input, depth, error);

    // A format of 0 is how chooseOutputFormat signals that it found none; error then holds the
    // reason.
    if (format.format == 0)
        fail (error);

    return format;
}
} // namespace

juce::File resolvePath (const juce::String& path)
{
    // An absolute path is kept as it is by getChildFile. An empty one must stay an empty File, or
    // it would resolve to the working directory and look like a requested output.
    return path.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (path) : juce::File();
}

// Returns an empty block when no preset was asked for. Otherwise an existing file wins over a
// factory preset of the same name.
juce::MemoryBlock loadPreset (const juce::String& preset)
{
    if (preset.isEmpty())
        return {};

    const auto file = resolvePath (preset);

    // A file of that name first; otherwise a factory preset's name.
    if (! file.existsAsFile())
    {
        if (const auto* factory = FactoryPresets::find (preset))
            return factoryPresetParameters (*factory).save();

        // A name with a slash, backslash or dot is taken for a path: "my.preset" goes on to
        // readPreset, which reports the missing file, while a plain "Punchy" that matches nothing
        // gets the list of factory names.
        if (! file.exists() && ! preset.containsAnyOf ("/\\."))
            fail ("preset \"" + preset + "\" is neither a file nor a factory preset ("
                  + FactoryPresets::namesForMessage() + ")");
    }

    juce::String error;
    auto chunk = readPreset (file, StateChunk::settingsTag (Identity::name), error);

    if (error.isNotEmpty())
        fail (error);

    return chunk;
}

// The leftovers of renders killed outright in the folders this one writes
// to: their temporary files (see removeStaleTemporaryFiles), each named.
void removeStaleFiles (const RenderJob& job)
{
    juce::Array<juce::File> folders;

    // Outputs often share a folder, so each folder is collected once and scanned once.
    for (const auto& file : { job.output, job.plot, job.presetOut, job.json })
        if (file != juce::File())
            folders.addIfNotAlreadyThere (file.getParentDirectory());

    if (job.stemsDir != juce::File())
        folders.addIfNotAlreadyThere (job.stemsDir);

    for (const auto& folder : folders)
        for (const auto& file : removeStaleTemporaryFiles (folder))
            if (! job.quiet)
                printWarning ("removed " + file.getFullPathName() + ", left by a render that was killed");
}

RenderJob resolveJob (const Options& options, const juce::File& inputFile, const AudioFiles::AudioInput& input)
{
    RenderJob job;
    job.input = inputFile;
    job.output = resolvePath (options.output);
    job.stemsDir = resolvePath (options.stemsDir);
    job.plot = resolvePath (options.plotFile);
    job.presetOut = resolvePath (options.savePresetFile);
    job.json = resolvePath (options.jsonFile);
    // Settled before the checks, since checkStemsFolder and checkDestinations both read it.
    job.createStemsDir = job.stemsDir != juce::File() && ! job.stemsDir.exists();

    checkStemsFolder (job);
    checkPlotName (job.plot);
    checkDestinations (job, options.force);

    if (job.output != juce::File())
        job.outputFormat = formatFor (job.output, input, options.depth);

    // One format serves all three stems; mix.wav merely supplies a name with the right extension.
    if (job.stemsDir != juce::File())
        job.stemFormat = formatFor (job.stemsDir.getChildFile ("mix.wav"), input, options.depth);

    job.preset = loadPreset (options.presetFile);
    job.parameters = options.parameters;
    job.blockSize = options.blockSize;
    job.plotWidth = options.plotWidth;
    job.plotHeight = options.plotHeight;
    job.analyse = options.analyse;
    job.autoThreshold = options.autoThreshold;
    job.quiet = options.quiet;
    // The bar needs a terminal and more than five seconds of input: at 44100 Hz, over 220500
    // frames.
    job.showProgress =
        ! options.quiet && System::errorOutputIsTerminal() && (double) input.getLength() > 5.0 * input.getSampleRate();
    removeStaleFiles (job);
    return job;
}
} // namespace Render
