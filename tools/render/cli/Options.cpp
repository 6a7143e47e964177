#include "Options.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace Render
{
namespace
{
struct Range
{
    const char* option;
    float minimum, maximum;
    const char* unit;
};

// Reads a whole argument as a finite number; nothing may follow it.
bool parseNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return false;

    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (value);
}

juce::String rangeText (const Range& range)
{
    juce::String text;
    text << juce::String (range.minimum) << " to " << juce::String (range.maximum);

    if (*range.unit != '\0')
        text << " " << range.unit;

    return text;
}

juce::String parseRanged (const Range& range, const juce::String& text, std::optional<float>& target)
{
    double value = 0.0;

    if (! parseNumber (text, value))
        return juce::String (range.option) + " needs a number from " + rangeText (range)
             + ", got \"" + text + "\"";

    if (value < (double) range.minimum || value > (double) range.maximum)
        return juce::String (range.option) + " " + text + " is out of range: allowed is "
             + rangeText (range);

    target = (float) value;
    return {};
}

juce::String parseSwitch (const char* option, const juce::String& text, std::optional<bool>& target)
{
    const auto lower = text.trim().toLowerCase();

    if (lower == "on" || lower == "1" || lower == "true" || lower == "yes")
        target = true;
    else if (lower == "off" || lower == "0" || lower == "false" || lower == "no")
        target = false;
    else
        return juce::String (option) + " takes on or off, got \"" + text + "\"";

    return {};
}

juce::String parseInteger (const char* option, const juce::String& text, int minimum, int maximum, int& target)
{
    double value = 0.0;

    if (! parseNumber (text, value) || value != std::floor (value)
        || value < (double) minimum || value > (double) maximum)
        return juce::String (option) + " needs a whole number from " + juce::String (minimum)
             + " to " + juce::String (maximum) + ", got \"" + text + "\"";

    target = (int) value;
    return {};
}

juce::String parsePlotSize (const juce::String& text, Options& options)
{
    const auto width = text.upToFirstOccurrenceOf ("x", false, true);
    const auto height = text.fromFirstOccurrenceOf ("x", false, true);

    if (! text.containsIgnoreCase ("x")
        || ! parseInteger ("--plot-size", width, 300, 8000, options.plotWidth).isEmpty()
        || ! parseInteger ("--plot-size", height, 200, 8000, options.plotHeight).isEmpty())
        return "--plot-size needs WIDTHxHEIGHT with a width from 300 to 8000 and a height from 200 to 8000 pixels, got \""
             + text + "\"";

    return {};
}
} // namespace

ParsedOptions parseOptions (const juce::StringArray& arguments)
{
    ParsedOptions result;
    auto& options = result.options;
    auto& p = options.parameters;
    juce::StringArray positional;

    using Handler = std::function<juce::String (const juce::String&)>;

    // Options that take a value, in their own units.
    const std::vector<std::pair<juce::String, Handler>> withValue {
        { "--threshold", [&] (const juce::String& v)
          {
              options.autoThreshold = v.trim().equalsIgnoreCase ("auto");
              return options.autoThreshold ? juce::String() : parseRanged ({ "--threshold", -80.0f, 0.0f, "dB" }, v, p.threshold);
          } },
        { "--release",   [&] (const juce::String& v) { return parseRanged ({ "--release", 1.0f, 250.0f, "ms" }, v, p.release); } },
        { "--pops",      [&] (const juce::String& v) { return parseRanged ({ "--pops", 0.0f, 1.0f, "" }, v, p.pops); } },
        { "--ghosts",    [&] (const juce::String& v) { return parseRanged ({ "--ghosts", 0.0f, 1.0f, "" }, v, p.ghosts); } },
        { "--trim",      [&] (const juce::String& v) { return parseRanged ({ "--trim", -12.0f, 12.0f, "dB" }, v, p.trim); } },
        { "--boost",     [&] (const juce::String& v) { return parseRanged ({ "--boost", 0.0f, 24.0f, "dB" }, v, p.boost); } },
        { "--hq",        [&] (const juce::String& v) { return parseSwitch ("--hq", v, p.hq); } },
        { "--clip",      [&] (const juce::String& v) { return parseSwitch ("--clip", v, p.clip); } },
        { "--block",     [&] (const juce::String& v) { return parseInteger ("--block", v, 1, 65536, options.blockSize); } },
        { "--stems",     [&] (const juce::String& v) { options.stemsDir = v; return juce::String(); } },
        { "--plot",      [&] (const juce::String& v) { options.plotFile = v; return juce::String(); } },
        { "--plot-size", [&] (const juce::String& v) { return parsePlotSize (v, options); } },
        { "--preset",    [&] (const juce::String& v) { options.presetFile = v; return juce::String(); } },
        { "--save-preset", [&] (const juce::String& v) { options.savePresetFile = v; return juce::String(); } },
        { "--demo",      [&] (const juce::String& v) { options.demoDir = v; return juce::String(); } },
        { "--json",      [&] (const juce::String& v) { options.jsonFile = v; return juce::String(); } },
    };

    const std::vector<std::pair<juce::String, bool*>> flags {
        { "--analyse", &options.analyse },
        { "--analyze", &options.analyse },
        { "--float", &options.asFloat },
        { "--force", &options.force },
        { "--quiet", &options.quiet },
        { "--help", &options.help },
        { "-h", &options.help },
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String inlineValue;
        bool hasInlineValue = false;

        if (argument.startsWith ("--") && argument.contains ("="))
        {
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        if (argument == "--")
        {
            for (++i; i < arguments.size(); ++i)
                positional.add (arguments[i]);
            break;
        }

        if (argument == "--bypass")
        {
            p.bypass = true;
            continue;
        }

        bool handled = false;

        for (const auto& [name, flag] : flags)
        {
            if (argument == name)
            {
                if (hasInlineValue)
                {
                    result.error = name + " takes no value";
                    return result;
                }

                *flag = true;
                handled = true;
            }
        }

        for (const auto& [name, handler] : withValue)
        {
            if (argument != name)
                continue;

            handled = true;
            juce::String value = inlineValue;

            if (! hasInlineValue)
            {
                if (i + 1 >= arguments.size())
                {
                    result.error = name + " needs a value";
                    return result;
                }

                value = arguments[++i];
            }

            if (value.isEmpty())
            {
                result.error = name + " needs a value";
                return result;
            }

            if (auto error = handler (value); error.isNotEmpty())
            {
                result.error = error;
                return result;
            }
        }

        if (handled)
            continue;

        // A lone "-" or a negative number is a file name here, not an option.
        if (argument.startsWith ("-") && argument.length() > 1)
        {
            result.error = "unknown option " + argument + " (see --help)";
            return result;
        }

        positional.add (argument);
    }

    if (options.help)
        return result;

    if (positional.size() > 2)
    {
        result.error = "too many file names: expected IN and OUT, got \"" + positional[2] + "\" as well";
        return result;
    }

    options.input = positional[0];
    options.output = positional[1];

    if (options.jsonFile.isNotEmpty() && ! options.analyse)
    {
        result.error = "--json writes the report of --analyse: give --analyse too";
        return result;
    }

    if ((options.analyse || options.autoThreshold) && (options.demoDir.isNotEmpty() || options.input.isEmpty()))
    {
        result.error = juce::String (options.analyse ? "--analyse" : "--threshold auto") + " needs an input file to analyse";
        return result;
    }

    if (options.demoDir.isNotEmpty())
    {
        if (! positional.isEmpty())
            result.error = "--demo takes no input or output file";
        return result;
    }

    if (options.input.isEmpty())
    {
        if (options.savePresetFile.isEmpty())
            result.error = "no input file given (usage: quillanthorpe-render IN OUT [options]; see --help)";
        return result;
    }

    if (options.analyse)
    {
        if (options.output.isNotEmpty() || options.stemsDir.isNotEmpty())
            result.error = "--analyse writes no audio: drop OUT and --stems, or render with --threshold auto instead";
        return result;
    }

    if (options.output.isEmpty() && options.stemsDir.isEmpty() && options.plotFile.isEmpty())
        result.error = "no output file given (usage: quillanthorpe-render IN OUT [options]; see --help)";

    return result;
}

juce::String helpText()
{
    return R"(quillanthorpe-render: runs the Quillanthorpe plug-in offline over an audio file.

Usage:
  quillanthorpe-render IN OUT [options]
  quillanthorpe-render IN [OUT] --stems DIR [--plot FILE.png] [options]
  quillanthorpe-render IN --analyse [--json FILE] [--plot FILE.png] [options]
  quillanthorpe-render --demo DIR [options]
  quillanthorpe-render --save-preset FILE [--preset FILE] [parameter options]

IN is a WAV, RF64, Wave64, AIFF, CAF, FLAC or Ogg file with 1 to 64 channels
(all sharing one linked gate) at 1 to 768 kHz. OUT is written in the format
its extension names (.wav, .aif/.aiff, .flac) with the input's bit depth (24
bits for input without one; float input as float). A file that ends before
its header says renders what it holds, with a warning.

Parameters (defaults as in the plug-in):
  --threshold DB    gate threshold, -80 to 0 dB (default -40), or "auto":
                    the threshold --analyse suggests; refused (nothing is
                    written) when the levels show no clear split or no
                    threshold keeps every ghost note and hit on its side
  --release MS      gate release, 1 to 250 ms (default 10)
  --pops GAIN       gain of the loud hits, 0 to 1 (default 1)
  --ghosts GAIN     gain of the quiet notes, 0 to 1 (default 1)
  --trim DB         input trim, -12 to 12 dB (default 0)
  --boost DB        output gain, 0 to 24 dB (default 0)
  --hq on|off       4x oversampling (default on)
  --clip on|off     soft clipper on the output (default on)
  --bypass          pass the audio through unprocessed

Outputs:
  --float           write 32-bit float samples (WAV and AIFF)
  --stems DIR       also write DIR/pops.wav (Ghosts gain 0), DIR/ghosts.wav
                    (Pops gain 0) and DIR/mix.wav, all with the chosen settings
  --plot FILE.png   draw input, Pops and Ghosts on one time axis, with the
                    threshold marked on the input (1200x720 pixels); with
                    --analyse or --threshold auto each hit is marked Pop or
                    Ghost and a histogram of the hit levels is added
  --plot-size WxH   another size for the plot, e.g. 1600x900
  --force           overwrite existing output files

Analysis:
  --analyse         find every note, also those on the tail of a louder one;
                    list each note's time, its peak on the gate's key
                    (largest magnitude across channels, after --trim, 4x
                    oversampled with HQ; tail included) and its own level;
                    show a level histogram, split the own levels into ghost
                    notes and hits, suggest a threshold between the ghost
                    notes' and the hits' key peaks (or name the notes no
                    threshold can separate) and check it by running the gate:
                    each note is reported as the Pop or Ghost the gate makes
                    of it. Writes no audio; with --plot the plot marks each
                    note and adds the level histogram
  --json FILE       with --analyse: write the same report as JSON

Settings files:
  --preset FILE     load the plug-in's saved state (binary chunk or its XML
                    text <QuillanthorpeSettings .../>); options override it
  --save-preset FILE  write the resulting state in the plug-in's chunk format

Other:
  --block N         block size handed to the processor, 1 to 65536 (default 512)
  --demo DIR        synthesise a drum groove into DIR/groove.wav and render
                    DIR/pops.wav, DIR/ghosts.wav, DIR/mix.wav and DIR/plot.png
  --quiet           print nothing but errors
  --help            this text

Example:
  quillanthorpe-render drums.wav drums-ghosts-down.wav --threshold -24 --release 40 --ghosts 0.3 --plot drums.png
  quillanthorpe-render drums.wav --analyse --json drums.json
  quillanthorpe-render drums.wav drums-out.wav --threshold auto --ghosts 0.3 --plot drums.png
)";
}
} // namespace Render
