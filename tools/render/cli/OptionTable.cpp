/*
 * Holds the command line's options as one table and turns an entry's argument into range and
 * default text. The parser in Options.cpp looks names up here and acts on the variant type each
 * entry holds, so that type settles how a value is read, checked and stored. Parameter options
 * name only an index; their limits, units and defaults come from Parameters::get, which keeps the
 * texts in step with the parser's checks.
 */
#include "OptionTable.h"

namespace Render
{
// Built on the first call and kept for the whole run, so pointers to its entries, such as
// findOption returns, stay valid. Entries without help text (--analyze, --man-page, -h) are parsed
// like the others. The defaults written out in the help, 512 for --block and 1200x720 for --plot,
// repeat the initial values in Options and have to change with them.
const std::vector<OptionSection>& optionTable()
{
    using namespace Argument;
    using Parameters::Index;

    // A table laid out by hand:
    // clang-format off
    static const std::vector<OptionSection> table {
        { "Parameters (defaults as in the plug-in):", {
            { "--threshold", "DB", Threshold { { Index::gateThr } },
              "gate threshold, {range} (default {default}), or \"auto\":\n"
              "the threshold --analyse suggests; refused (nothing is\n"
              "written) when the levels show no clear split or no\n"
              "threshold keeps every ghost note and hit on its side" },
            { "--release", "MS", Number { Index::gateRel }, "gate release, {range} (default {default})" },
            { "--pops", "GAIN", Number { Index::mixPops }, "gain of the loud hits, {range} (default {default})" },
            { "--ghosts", "GAIN", Number { Index::mixGhosts }, "gain of the quiet notes, {range} (default {default})" },
            { "--trim", "DB", Number { Index::trimInput }, "input trim, {range} (default {default})" },
            { "--boost", "DB", Number { Index::trimOut }, "output gain, {range} (default {default})" },
            { "--hq", "on|off", OnOff { Index::hq }, "4x oversampling (default {default})" },
            { "--clip", "on|off", OnOff { Index::clipOutput }, "soft clipper on the output (default {default})" },
            { "--bypass", "", On { Index::bypassed }, "pass the audio through unprocessed" },
        } },
        { "Outputs:", {
            { "--bits", "16|24|32|float", Bits {},
              "the output's samples: 16, 24 or 32-bit integers or\n"
              "32-bit float (default: the input's; 24 bits for input\n"
              "without a depth of its own). WAV and AIFF hold all four,\n"
              "FLAC 16 and 24" },
            { "--float", "", FloatSamples {}, "the same as --bits float" },
            { "--stems", "DIR", Text { &Options::stemsDir },
              "also write DIR/pops.wav (Ghosts gain 0), DIR/ghosts.wav\n"
              "(Pops gain 0) and DIR/mix.wav, all with the chosen settings" },
            { "--plot", "FILE.png", Text { &Options::plotFile },
              "draw input, Pops and Ghosts on one time axis, with the\n"
              "threshold marked on the input (1200x720 pixels); with\n"
              "--analyse or --threshold auto each note is marked Pop or\n"
              "Ghost and a histogram of the note levels is added" },
            { "--plot-size", "WxH", Size { 300, 8000, 200, 8000 }, "another size for the plot, e.g. 1600x900" },
            { "--force", "", None { &Options::force }, "overwrite existing output files" },
        } },
        { "Analysis:", {
            { "--analyse", "", None { &Options::analyse },
              "find every note, also those on the tail of a louder one;\n"
              "list each note's time, its peak on the gate's key\n"
              "(largest magnitude across channels, after --trim, 4x\n"
              "oversampled with HQ; tail included) and its own level;\n"
              "show a level histogram, split the own levels into ghost\n"
              "notes and hits, suggest a threshold between the ghost\n"
              "notes' and the hits' key peaks (or name the notes no\n"
              "threshold can separate) and check it by running the gate:\n"
              "each note is reported as the Pop or Ghost the gate makes\n"
              "of it. Writes no audio; with --plot the plot marks each\n"
              "note and adds the level histogram" },
            { "--analyze", "", None { &Options::analyse }, nullptr },
            { "--json", "FILE", Text { &Options::jsonFile }, "with --analyse: write the same report as JSON" },
        } },
        { "Settings files:", {
            { "--preset", "FILE|NAME", Text { &Options::presetFile },
              "load settings: a file the plug-in saved (its binary\n"
              "state chunk, the XML text <QuillanthorpeSettings .../>\n"
              "or a VST 3 .vstpreset), or a factory preset by name\n"
              "(listed below); options override it" },
            { "--save-preset", "FILE", Text { &Options::savePresetFile },
              "write the resulting settings: FILE.vstpreset as a VST 3\n"
              "preset file hosts load, any other name as the plug-in's\n"
              "state chunk" },
        } },
        { "Other:", {
            { "--block", "N", Count { &Options::blockSize, 1, 65536 },
              "block size handed to the processor, {range} (default 512)" },
            { "--demo", "DIR", Text { &Options::demoDir },
              "synthesise a drum groove into DIR/groove.wav and render\n"
              "DIR/pops.wav, DIR/ghosts.wav, DIR/mix.wav and DIR/plot.png" },
            { "--quiet", "", None { &Options::quiet }, "print nothing but errors" },
            { "--version", "", None { &Options::version }, "the renderer's version" },
            { "--man-page", "", None { &Options::manPage }, nullptr },
            { "--help", "", None { &Options::help }, "this text" },
            { "-h", "", None { &Options::help }, nullptr },
        } },
    };
    // clang-format on

    return table;
}

namespace
{
// The parameter an option sets, if it sets one.
const Parameters::Definition* parameterOf (const Argument::Kind& argument)
{
    // get_if gives nullptr unless the variant holds exactly the named type, so the kinds are tried
    // one after another.
    if (const auto* n = std::get_if<Argument::Number> (&argument))
        return &Parameters::get (n->parameter);

    // Threshold wraps a Number, so --threshold reports the range and default of gateThr; the word
    // auto is part of neither.
    if (const auto* t = std::get_if<Argument::Threshold> (&argument))
        return &Parameters::get (t->number.parameter);

    if (const auto* o = std::get_if<Argument::OnOff> (&argument))
        return &Parameters::get (o->parameter);

    // On also ends here although it names a parameter, so --bypass has neither a range nor a
    // default text.
    return nullptr;
}
} // namespace

// ArgumentReader puts this text into its messages about numbers, so a refused value is answered
// with the limits it was checked against.
juce::String rangeText (const Argument::Kind& argument)
{
    // Count carries its own limits and has no parameter behind it, so it is answered first:
    // --block gives "1 to 65536".
    if (const auto* c = std::get_if<Argument::Count> (&argument))
        return juce::String (c->minimum) + " to " + juce::String (c->maximum);

    const auto* parameter = parameterOf (argument);

    // A parameter marked as a switch gives an empty text, just as an argument without a parameter
    // does.
    if (parameter == nullptr || parameter->isSwitch)
        return {};

    auto text = juce::String (parameter->minimum) + " to " + juce::String (parameter->maximum);
    // The unit may be an empty C string but not null, since its first character is read. An empty
    // one adds no trailing space.
    return *parameter->unit != '\0' ? text + " " + parameter->unit : text;
}

// A Count gives an empty text, as its default lives in Options; that is why the help of --block
// spells out 512 instead of using {default}.
juce::String defaultText (const Argument::Kind& argument)
{
    const auto* parameter = parameterOf (argument);

    if (parameter == nullptr)
        return {};

    // A switch's stored number becomes a word that the OnOff reader accepts, so the default shown
    // can be typed back as a value.
    return parameter->isSwitch ? juce::String (Parameters::isOn (parameter->defaultValue) ? "on" : "off")
                               : juce::String (parameter->defaultValue);
}
} // namespace Render
