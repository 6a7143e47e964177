/*
 * Turns the argument list into an Options value or one error line. parseOptions walks the
 * arguments, looks options up in optionTable() and lets readOption fetch the value; std::visit
 * then picks the ArgumentReader overload for the entry's argument type, which checks the value and
 * stores it. An empty string means success at each of these steps, and the first error ends the
 * walk. checkTogether runs last, once input and output are filled in, and rejects combinations
 * that do not make one job.
 */
#include "Options.h"

#include "OptionTable.h"

#include <cmath>
#include <cstdlib>

namespace Render
{
namespace
{
// Reads a whole argument as a finite number; nothing may follow it.
bool parseNumber (const juce::String& text, double& value)
{
    // The string is kept in a variable because end points into its buffer after strtod returns.
    const auto utf8 = text.trim().toStdString();

    // strtod reads nothing from an empty text and leaves end on the terminator, which the test
    // below would take for a complete number 0.
    if (utf8.empty())
        return false;

    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    // end must have reached the terminator: "40ms" stops at the m and is refused. isfinite turns
    // away "inf", "nan" and overflows such as 1e999.
    return end != nullptr && *end == '\0' && std::isfinite (value);
}

juce::String parseCount (const char* option, const juce::String& text, int minimum, int maximum, int& target)
{
    double value = 0.0;

    // The limits are tested while the value is still a double, so the cast to int below cannot
    // overflow. For --block, "512.0" and "1e3" pass as 512 and 1000, while "1.5" fails the floor
    // test. On failure target keeps its old value.
    if (! parseNumber (text, value) || value != std::floor (value) || value < (double) minimum
        || value > (double) maximum)
        return juce::String (option) + " needs a whole number from " + juce::String (minimum) + " to "
            + juce::String (maximum) + ", got \"" + text + "\"";

    target = (int) value;
    return {};
}

// Bits and FloatSamples: one sample format, however often it is asked for.
juce::String setDepth (Options& options, AudioFiles::Depth depth)
{
    // asInput means that no format has been asked for yet. --float with --bits float agrees and
    // passes; --float with --bits 32 is refused, because 32 stands for the integer format.
    if (options.depth != AudioFiles::Depth::asInput && options.depth != depth)
        return "--bits " + AudioFiles::nameOf (options.depth) + " and --bits " + AudioFiles::nameOf (depth)
            + " (or --float) ask for two sample formats: give one";

    options.depth = depth;
    return {};
}

// Reads an option's argument into the options; an error line, or nothing.
struct ArgumentReader
{
    // text refers to a local variable of readOption, so a reader must not outlive the std::visit
    // call it is made for.
    const char* option;
    const juce::String& text;
    Options& options;

    juce::String operator() (const Argument::None& a) const
    {
        // The table supplies target as a pointer to a member of Options, so this one overload
        // serves flags as different as --force and --help.
        options.*a.target = true;
        return {};
    }
    juce::String operator() (const Argument::On& a) const
    {
        options.parameters[a.parameter] = 1.0f;
        return {};
    }
    juce::String operator() (const Argument::Text& a) const
    {
        options.*a.target = text;
        return {};
    }

    juce::String operator() (const Argument::Number& a) const
    {
        double value = 0.0;

        if (! parseNumber (text, value))
            return juce::String (option) + " needs a number from " + rangeText (a) + ", got \"" + text + "\"";

        const auto& parameter = Parameters::get (a.parameter);

        if (value < (double) parameter.minimum || value > (double) parameter.maximum)
            return juce::String (option) + " " + text + " is out of range: allowed is " + rangeText (a);

        options.parameters[a.parameter] = (float) value;
        return {};
    }

    juce::String operator() (const Argument::Threshold& a) const
    {
        // Set anew by each --threshold, so a later number cancels an earlier auto. With auto the
        // gate parameter is not touched here; anything else goes through the Number overload and
        // its range check.
        options.autoThreshold = text.trim().equalsIgnoreCase ("auto");
        return options.autoThreshold ? juce::String() : (*this) (a.number);
    }

    juce::String operator() (const Argument::OnOff& a) const
    {
        const auto lower = text.trim().toLowerCase();

        if (lower == "on" || lower == "1" || lower == "true" || lower == "yes")
            options.parameters[a.parameter] = 1.0f;
        else if (lower == "off" || lower == "0" || lower == "false" || lower == "no")
            options.parameters[a.parameter] = 0.0f;
        else
            return juce::String (option) + " takes on or off, got \"" + text + "\"";

        return {};
    }

    juce::String operator() (const Argument::Count& a) const
    {
        return parseCount (option, text, a.minimum, a.maximum, options.*a.target);
    }

    juce::String operator() (const Argument::Bits&) const
    {
        using AudioFiles::Depth;
        const auto word = text.trim().toLowerCase();

        // word is in lower case, so a name from nameOf has to be in lower case too, or it could
        // not match.
        for (const auto depth : { Depth::pcm16, Depth::pcm24, Depth::pcm32, Depth::float32 })
            if (word == AudioFiles::nameOf (depth))
                return setDepth (options, depth);

        return juce::String (option) + " takes 16, 24, 32 or float, got \"" + text + "\"";
    }

    juce::String operator() (const Argument::FloatSamples&) const
    {
        return setDepth (options, AudioFiles::Depth::float32);
    }

    juce::String operator() (const Argument::Size& a) const
    {
        const auto width = text.upToFirstOccurrenceOf ("x", false, true);
        const auto height = text.fromFirstOccurrenceOf ("x", false, true);

        // "1600x900" splits into 1600 and 900, and a capital X works as well. The messages from
        // parseCount are dropped for one that names both ranges. A bad height leaves the new width
        // stored, but the error then ends the parse.
        if (! text.containsIgnoreCase ("x")
            || parseCount (option, width, a.minimumWidth, a.maximumWidth, options.plotWidth).isNotEmpty()
            || parseCount (option, height, a.minimumHeight, a.maximumHeight, options.plotHeight).isNotEmpty())
            return juce::String (option) + " needs WIDTHxHEIGHT with a width from " + juce::String (a.minimumWidth)
                + " to " + juce::String (a.maximumWidth) + " and a height from " + juce::String (a.minimumHeight)
                + " to " + juce::String (a.maximumHeight) + " pixels, got \"" + text + "\"";

        return {};
    }
};

// Compares the full name, case included, so abbreviations are not found. On nullptr parseOptions
// decides between an unknown option and a file name.
const OptionEntry* findOption (const juce::String& name)
{
    for (const auto& section : optionTable())
        for (const auto& option : section.options)
            if (name == option.name)
                return &option;

    return nullptr;
}

// Lists the argument types that take no value. A new flag type has to be added here, or readOption
// would demand a value for it.
bool isFlag (const OptionEntry& option)
{
    return std::holds_alternative<Argument::None> (option.argument)
        || std::holds_alternative<Argument::On> (option.argument)
        || std::holds_alternative<Argument::FloatSamples> (option.argument);
}

// One option at arguments[i], its value inline ("--release=40") or the next
// argument (i then moves past it).
juce::String readOption (const OptionEntry& option, const std::optional<juce::String>& inlineValue,
                         const juce::StringArray& arguments, int& i, Options& options)
{
    const juce::String name (option.name);

    if (isFlag (option) && inlineValue.has_value())
        return name + " takes no value";

    auto value = inlineValue.value_or (juce::String());

    if (! isFlag (option) && ! inlineValue.has_value())
    {
        if (i + 1 >= arguments.size())
            return name + " needs a value";

        // The next argument is taken as it stands, even with a leading dash, so that --threshold
        // -40 works. i is the caller's loop index; moving it on keeps the value from being read
        // again as an option or a file name.
        value = arguments[++i];
    }

    // Catches --plot= and an empty quoted argument. The later checks take an empty string to mean
    // that the option was not given, so none may get through.
    if (! isFlag (option) && value.isEmpty())
        return name + " needs a value";

    return std::visit (ArgumentReader { option.name, value, options }, option.argument);
}

// What the options and file names ask for together must make one job.
juce::String checkTogether (const Options& options, const juce::StringArray& positional)
{
    const juce::String usage ("(usage: quillanthorpe-render IN OUT [options]; see --help)");

    if (positional.size() > 2)
        return "too many file names: expected IN and OUT, got \"" + positional[2] + "\" as well";

    if (options.jsonFile.isNotEmpty() && ! options.analyse)
        return "--json writes the report of --analyse: give --analyse too";

    // Comes before the --demo and missing-input tests so that the message names the option that
    // needs the file.
    if ((options.analyse || options.autoThreshold) && (options.demoDir.isNotEmpty() || options.input.isEmpty()))
        return juce::String (options.analyse ? "--analyse" : "--threshold auto") + " needs an input file to analyse";

    if (options.demoDir.isNotEmpty())
        return positional.isEmpty() ? juce::String() : "--demo takes no input or output file";

    // --save-preset without an input is a complete job, which main hands to savePresetOnly.
    if (options.input.isEmpty())
        return options.savePresetFile.isEmpty() ? "no input file given " + usage : juce::String();

    if (options.analyse)
        return options.output.isEmpty() && options.stemsDir.isEmpty()
            ? juce::String()
            : "--analyse writes no audio: drop OUT and --stems, or render with --threshold auto instead";

    // --plot or --stems alone is output enough: IN --plot a.png passes, while IN --save-preset
    // a.bin without OUT is refused.
    if (options.output.isEmpty() && options.stemsDir.isEmpty() && options.plotFile.isEmpty())
        return "no output file given " + usage;

    return {};
}
} // namespace

ParsedOptions parseOptions (const juce::StringArray& arguments)
{
    ParsedOptions result;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size() && result.error.isEmpty(); ++i)
    {
        auto argument = arguments[i];
        std::optional<juce::String> inlineValue;

        // Only arguments with two leading dashes are split, so a file name such as take=2.wav
        // stays whole. The first = divides: --plot=a=b.png has the value a=b.png.
        if (argument.startsWith ("--") && argument.contains ("="))
        {
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }

        if (argument == "--")
        {
            // Whatever follows "--" is a file name, even with a leading dash.
            positional.addArray (arguments, i + 1);
            break;
        }

        if (const auto* option = findOption (argument))
            result.error = readOption (*option, inlineValue, arguments, i, result.options);
        else if (argument.startsWith ("-") && argument.length() > 1) // a lone "-" is a file name
            result.error = "unknown option " + argument + " (see --help)";
        else
            positional.add (argument);
    }

    // These requests need no files, so they skip the joint checks. A bad option after --help is
    // still reported, because the loop reads on.
    if (result.error.isNotEmpty() || result.options.help || result.options.version || result.options.manPage)
        return result;

    // StringArray gives an empty string for an index past its end, so a missing name leaves input
    // or output empty.
    result.options.input = positional[0];
    result.options.output = positional[1];
    result.error = checkTogether (result.options, positional);
    return result;
}
} // namespace Render
