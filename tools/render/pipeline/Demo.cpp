/*
 * Builds the demo in order: check or create the folder, write the synthesised groove there, then
 * render that file like any user's input, with stems and a plot as its outputs. A Failure thrown
 * by one of the steps here is printed by runSteps and becomes exit status 1, while renderFile
 * reports through its own status.
 */
#include "Demo.h"

#include "DemoGroove.h"
#include "Failure.h"
#include "Job.h"
#include "Render.h"
#include "output/Destination.h"

#include <sndfile.h>

namespace Render
{
namespace
{
// Has to list every file the demo writes. The render itself runs with force on, so a name left out
// here would be overwritten without asking.
const char* const demoFiles[] { "groove.wav", "pops.wav", "ghosts.wav", "mix.wav", "plot.png" };

// The folder: an existing one whose demo files may be written, or a new one
// in an existing folder, created here.
void prepareFolder (const juce::File& dir, bool force)
{
    if (dir.existsAsFile())
        fail ("--demo needs a folder, but " + dir.getFullPathName() + " is a file");

    if (! dir.isDirectory() && ! dir.getParentDirectory().isDirectory())
        fail ("cannot create " + dir.getFullPathName() + ": its parent folder does not exist");

    // All the names are tested before anything is written, so one existing file without --force
    // stops the demo with the folder untouched.
    if (dir.isDirectory())
        for (auto name : demoFiles)
            if (const auto problem = checkDestination (dir.getChildFile (name), force); problem.isNotEmpty())
                fail (problem);

    if (! dir.isDirectory() && ! dir.createDirectory())
        fail ("cannot create " + dir.getFullPathName());
}

// The groove, as a 24-bit WAV file.
void writeGroove (const juce::File& file)
{
    const auto groove = DemoGroove::make();
    const AudioFiles::OutputFormat format { SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, false };
    AudioOutput output (file, format, DemoGroove::sampleRate, groove.getNumChannels());
    juce::String error;

    // The steps short-circuit, so commit() runs only after a full write. write() gives no reason,
    // which leaves error empty and selects the general message.
    if (! output.open (error) || ! output.write (groove, groove.getNumSamples()) || ! output.commit (error))
        fail (error.isNotEmpty() ? error : "cannot write " + file.getFullPathName());
}

// The render of the groove: the demo's settings, unless the command line
// says otherwise, into the folder.
Options demoRender (const Options& options, const juce::File& dir)
{
    auto render = options;
    const auto defaults = DemoGroove::settings();
    auto& p = render.parameters;
    // A value from the command line wins and only a missing one is filled in: with just a
    // threshold of -30 given, the render uses -30 dB and the demo's 40 ms release. Both defaults
    // must be set in DemoGroove::settings(), as they are dereferenced unchecked.
    for (const auto index : { Parameters::Index::gateThr, Parameters::Index::gateRel })
        p[index] = p[index].value_or (*defaults[index]);
    render.input = dir.getChildFile ("groove.wav").getFullPathName();
    // An empty output means no single output file; the recombined sound arrives as mix.wav among
    // the stems.
    render.output = {};
    render.stemsDir = dir.getFullPathName();
    render.plotFile = dir.getChildFile ("plot.png").getFullPathName();
    render.force = true; // the destinations were checked above; groove.wav is new
    return render;
}

void describe (const juce::File& dir, const Options& render)
{
    // Both values can be dereferenced because demoRender filled them in.
    const auto& p = render.parameters;
    juce::String text;
    text << "demo written to " << dir.getFullPathName() << ":\n"
         << "  groove.wav  the synthesised groove (4 bars at 100 bpm; kick, snare backbeats, ghost notes)\n"
         << "  pops.wav    what the gate lets through: the kick and the backbeats\n"
         << "  ghosts.wav  what it removes: the ghost notes (and the hits' tails)\n"
         << "  mix.wav     both again, at the demo settings (threshold "
         << juce::String (*p[Parameters::Index::gateThr], 1) << " dB, release "
         << juce::String (*p[Parameters::Index::gateRel], 1) << " ms)\n"
         << "  plot.png    input, Pops and Ghosts on one time axis (" << render.plotWidth << "x" << render.plotHeight
         << ")\n";
    printOutput (text);
}
} // namespace

int runDemo (const Options& options)
{
    return runSteps (
        [&options]() -> int
        {
        const auto dir = resolvePath (options.demoDir);
        prepareFolder (dir, options.force);
        writeGroove (dir.getChildFile ("groove.wav"));

        const auto render = demoRender (options, dir);

        if (const auto status = renderFile (render); status != success)
            return status;

        if (! options.quiet)
            describe (dir, render);

        return success;
        });
}
} // namespace Render
