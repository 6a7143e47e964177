#include "DemoGroove.h"

#include "io/AudioOutput.h"
#include "io/Destination.h"
#include "plot/PlotLayout.h"
#include "Render.h"

#include <sndfile.h>
#include <cmath>
#include <iostream>

namespace Render
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A small deterministic noise source (xorshift32), independent of any library.
struct Noise
{
    juce::uint32 state = 0x2545f491u;

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483648.0 - 1.0);
    }
};

// Adds a kick at sample start: a sine falling from 120 Hz to 45 Hz, decaying.
void addKick (juce::AudioBuffer<float>& out, int start, float level)
{
    double phase = 0.0;

    for (int i = 0; i < (int) (0.5 * DemoGroove::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = (double) i / DemoGroove::sampleRate;
        const auto frequency = 45.0 + 75.0 * std::exp (-t / 0.04);
        phase += twoPi * frequency / DemoGroove::sampleRate;
        const auto attack = juce::jmin (1.0, t / 0.002);
        const auto sample = (float) (attack * std::exp (-t / 0.11) * std::sin (phase)) * level;

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i, sample);
    }
}

// Adds a snare at sample start: a 190 Hz body and a burst of noise, both decaying.
void addSnare (juce::AudioBuffer<float>& out, int start, float level, Noise& noise)
{
    for (int i = 0; i < (int) (0.4 * DemoGroove::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = (double) i / DemoGroove::sampleRate;
        const auto attack = juce::jmin (1.0, t / 0.001);
        const auto body = 0.45 * std::exp (-t / 0.05) * std::sin (twoPi * 190.0 * t);
        const auto rattle = std::exp (-t / 0.07);

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i, (float) (attack * (body + 0.5 * rattle * (double) noise.next())) * level);
    }
}
} // namespace

juce::AudioBuffer<float> DemoGroove::make()
{
    const auto sixteenth = 60.0 / bpm / 4.0;
    const auto length = (int) std::ceil ((double) (bars * 16) * sixteenth * sampleRate) + (int) (0.3 * sampleRate);
    juce::AudioBuffer<float> groove (2, length);
    groove.clear();
    Noise noise;

    const auto at = [&] (int step) { return (int) std::lround ((double) step * sixteenth * sampleRate); };

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto first = bar * 16;
        addKick (groove, at (first + 0), 0.9f);
        addKick (groove, at (first + 8), 0.85f);
        addSnare (groove, at (first + 4), 0.8f, noise);
        addSnare (groove, at (first + 12), 0.8f, noise);

        // Ghost notes, each a little different in level, between the hits.
        for (auto step : { 3, 6, 7, 11, 14, 15 })
            addSnare (groove, at (first + step), 0.07f + 0.02f * std::abs (noise.next()), noise);
    }

    return groove;
}

ParameterValues DemoGroove::settings()
{
    ParameterValues values;
    values.threshold = -20.0f;
    values.release = 40.0f;
    return values;
}

int runDemo (const Options& options)
{
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (options.demoDir);
    const auto grooveFile = dir.getChildFile ("groove.wav");

    if (dir.existsAsFile())
    {
        printError ("--demo needs a folder, but " + dir.getFullPathName() + " is a file");
        return failure;
    }

    if (! dir.isDirectory() && ! dir.getParentDirectory().isDirectory())
    {
        printError ("cannot create " + dir.getFullPathName() + ": its parent folder does not exist");
        return failure;
    }

    for (auto name : { "groove.wav", "pops.wav", "ghosts.wav", "mix.wav", "plot.png" })
    {
        if (auto problem = checkDestination (dir.getChildFile (name), options.force); problem.isNotEmpty()
            && dir.isDirectory())
        {
            printError (problem);
            return failure;
        }
    }

    if (! dir.isDirectory() && ! dir.createDirectory())
    {
        printError ("cannot create " + dir.getFullPathName());
        return failure;
    }

    // The groove, as a 24-bit WAV file.
    {
        const auto groove = DemoGroove::make();
        const OutputFormat format { SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, false };
        AudioOutput output (grooveFile, format, DemoGroove::sampleRate, groove.getNumChannels());
        juce::String error;

        if (! output.open (error) || ! output.write (groove, groove.getNumSamples()) || ! output.commit (error))
        {
            printError (error.isNotEmpty() ? error : "cannot write " + grooveFile.getFullPathName());
            return failure;
        }
    }

    // The demo's settings, unless the command line says otherwise.
    auto render = options;
    const auto defaults = DemoGroove::settings();
    auto& p = render.parameters;
    p.threshold = p.threshold.value_or (*defaults.threshold);
    p.release = p.release.value_or (*defaults.release);
    render.input = grooveFile.getFullPathName();
    render.output = {};
    render.stemsDir = dir.getFullPathName();
    render.plotFile = dir.getChildFile ("plot.png").getFullPathName();
    render.force = true; // the destinations were checked above; groove.wav is new

    if (const auto status = renderFile (render); status != success)
        return status;

    if (! options.quiet)
    {
        std::cout << "demo written to " << dir.getFullPathName() << ":\n"
                  << "  groove.wav  the synthesised groove (4 bars at 100 bpm; kick, snare backbeats, ghost notes)\n"
                  << "  pops.wav    what the gate lets through: the kick and the backbeats\n"
                  << "  ghosts.wav  what it removes: the ghost notes (and the hits' tails)\n"
                  << "  mix.wav     both again, at the demo settings (threshold " << juce::String (*p.threshold, 1)
                  << " dB, release " << juce::String (*p.release, 1) << " ms)\n"
                  << "  plot.png    input, Pops and Ghosts on one time axis ("
                  << render.plotWidth << "x" << render.plotHeight << ")" << std::endl;
    }

    return success;
}
} // namespace Render
