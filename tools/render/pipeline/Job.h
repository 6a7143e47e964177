#pragma once

#include "cli/Options.h"
#include "audiofiles/AudioInput.h"
#include "output/AudioOutput.h"

namespace Render
{
/** A path on the command line as a file, relative to the working folder;
    juce::File() for an empty path. */
juce::File resolvePath (const juce::String& path);

/** The state chunk of --preset's argument, read and checked (nothing for an
    empty one): a preset file, or else a factory preset of that name. */
juce::MemoryBlock loadPreset (const juce::String& preset);

/** What one render is asked to do, resolved once from the options: the
    files, as absolute paths, and the formats the audio files are written
    in, the preset and the parameter values. */
struct RenderJob
{
    juce::File input;
    juce::File output, stemsDir, plot, presetOut, json; // juce::File() where none is asked for
    bool createStemsDir = false;                        // the stems folder does not exist yet
    AudioFiles::OutputFormat outputFormat, stemFormat;
    juce::MemoryBlock preset; // --preset's chunk, or nothing
    ParameterValues parameters;
    int blockSize = 512, plotWidth = 1200, plotHeight = 720;
    bool analyse = false, autoThreshold = false, quiet = false;
    bool showProgress = false; // a progress bar on the terminal

    /** The level analysis runs before the render and checks each hit after it. */
    bool analysing() const noexcept { return analyse || autoThreshold; }

    /** The Pops and Ghosts stems feed the stem files, the plot, the
        summary's energy shares and the gate's verdict on each hit. */
    bool needsStems() const noexcept
    {
        return stemsDir != juce::File() || plot != juce::File() || ! quiet || analysing();
    }
};

/** Resolves the job for an opened input. Every destination is checked here,
    before anything is written: a Failure names the first problem. */
RenderJob resolveJob (const Options& options, const juce::File& inputFile, const AudioFiles::AudioInput& input);
} // namespace Render
