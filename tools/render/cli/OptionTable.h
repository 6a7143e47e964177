#pragma once

#include "Options.h"

#include <variant>
#include <vector>

namespace Render
{
/** What an option's argument is and where it goes in Options. */
namespace Argument
{
struct None
{
    bool Options::*target;
}; // a flag: sets target
struct On
{
    Parameters::Index parameter;
}; // a flag: sets the switch on
struct Text
{
    juce::String Options::*target;
}; // a file or folder name
struct OnOff
{
    Parameters::Index parameter;
}; // on or off (1/0, true/false, yes/no)

/** A number within the parameter's range, in its own unit. */
struct Number
{
    Parameters::Index parameter;
};

/** A Number, or "auto": the threshold the analysis suggests. */
struct Threshold
{
    Number number;
};

/** A whole number from minimum to maximum. */
struct Count
{
    int Options::*target;
    int minimum, maximum;
};

/** WIDTHxHEIGHT in pixels. */
struct Size
{
    int minimumWidth, maximumWidth, minimumHeight, maximumHeight;
};

/** The output's samples: 16, 24, 32 (bits) or float. */
struct Bits
{
};

/** A flag: the output's samples float, as --bits float. */
struct FloatSamples
{
};

using Kind = std::variant<None, On, Text, OnOff, Number, Threshold, Count, Size, Bits, FloatSamples>;
} // namespace Argument

/** One option: its name, its argument and its lines in --help. */
struct OptionEntry
{
    const char* name;
    const char* argumentName; // as --help shows it; "" for a flag
    Argument::Kind argument;
    const char* help; // lines in --help, "{range}" and "{default}" standing for the parameter's; nullptr: not listed
};

/** The options under one heading of --help. */
struct OptionSection
{
    const char* heading;
    std::vector<OptionEntry> options;
};

/** Every option, in the order --help lists them. */
const std::vector<OptionSection>& optionTable();

/** An option's allowed range as text ("1 to 250 ms"), empty for other arguments. */
juce::String rangeText (const Argument::Kind& argument);

/** A parameter option's default as text ("10", "-40"), empty for other arguments. */
juce::String defaultText (const Argument::Kind& argument);
} // namespace Render
