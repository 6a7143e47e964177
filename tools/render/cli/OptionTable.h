#pragma once

#include "Options.h"

#include <variant>
#include <vector>

namespace Render
{
/** What an option's argument is and where it goes in Options. */
namespace Argument
{
struct None   { bool Options::* target; };                        // a flag: sets target
struct On     { std::optional<bool> ParameterValues::* target; }; // a flag: sets the parameter on
struct Text   { juce::String Options::* target; };                // a file or folder name
struct OnOff  { std::optional<bool> ParameterValues::* target; }; // on or off (1/0, true/false, yes/no)

/** A number from minimum to maximum, in the parameter's own unit. */
struct Number
{
    std::optional<float> ParameterValues::* target;
    float minimum, maximum;
    const char* unit;
};

/** A Number, or "auto": the threshold the analysis suggests. */
struct Threshold { Number number; };

/** A whole number from minimum to maximum. */
struct Count
{
    int Options::* target;
    int minimum, maximum;
};

/** WIDTHxHEIGHT in pixels. */
struct Size
{
    int minimumWidth, maximumWidth, minimumHeight, maximumHeight;
};

using Kind = std::variant<None, On, Text, OnOff, Number, Threshold, Count, Size>;
} // namespace Argument

/** One option: its name, its argument and its lines in --help. */
struct OptionEntry
{
    const char* name;
    const char* argumentName;   // as --help shows it; "" for a flag
    Argument::Kind argument;
    const char* help;           // lines in --help, "{range}" standing for the range; nullptr: not listed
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
} // namespace Render
