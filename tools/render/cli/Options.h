#pragma once

#include "Parameters.h"

#include "audiofiles/SampleWriter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace Render
{
/** Parameter values given on the command line, each in its own unit (a
    switch: 1 on, 0 off), by parameter; an empty value leaves the parameter
    as the preset (or the plug-in's default) has it. */
struct ParameterValues
{
    std::array<std::optional<float>, Parameters::count> values;

    std::optional<float>& operator[] (Parameters::Index index) noexcept { return values[Parameters::indexOf (index)]; }
    const std::optional<float>& operator[] (Parameters::Index index) const noexcept
    {
        return values[Parameters::indexOf (index)];
    }
};

struct Options
{
    juce::String input, output;
    juce::String stemsDir, plotFile, presetFile, savePresetFile, demoDir, jsonFile;
    ParameterValues parameters;
    int blockSize = 512;
    int plotWidth = 1200, plotHeight = 720;
    bool analyse = false;                                 // --analyse: report the hits and the split
    bool autoThreshold = false;                           // --threshold auto: use the suggested threshold
    AudioFiles::Depth depth = AudioFiles::Depth::asInput; // --bits (--float: float)
    bool force = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool manPage = false; // --man-page: the man page, for the package's build
};

/** What parsing gives: the options, or one line naming what is wrong. */
struct ParsedOptions
{
    Options options;
    juce::String error;
};

/** Parses the arguments after the program name. */
ParsedOptions parseOptions (const juce::StringArray& arguments);

/** The text of --help. */
juce::String helpText();

/** The text of --version. */
juce::String versionText();

/** The man page (roff), made from the same text as --help. */
juce::String manPageText();
} // namespace Render
