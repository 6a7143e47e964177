#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Render
{
/** Parameter values given on the command line, each in its own unit; an empty
    value leaves the parameter as the preset (or the plug-in's default) has it. */
struct ParameterValues
{
    std::optional<float> threshold; // dB, -80..0
    std::optional<float> release;   // ms, 1..250
    std::optional<float> pops;      // linear gain, 0..1
    std::optional<float> ghosts;    // linear gain, 0..1
    std::optional<float> trim;      // dB, -12..12
    std::optional<float> boost;     // dB, 0..24
    std::optional<bool> hq;
    std::optional<bool> clip;
    std::optional<bool> bypass;
};

struct Options
{
    juce::String input, output;
    juce::String stemsDir, plotFile, presetFile, savePresetFile, demoDir, jsonFile;
    ParameterValues parameters;
    int blockSize = 512;
    int plotWidth = 1200, plotHeight = 720;
    bool analyse = false;        // --analyse: report the hits and the split
    bool autoThreshold = false;  // --threshold auto: use the suggested threshold
    bool asFloat = false;
    bool force = false;
    bool quiet = false;
    bool help = false;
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
} // namespace Render
