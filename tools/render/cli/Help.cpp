#include "Options.h"

#include "OptionTable.h"

#include "Identity.h"

#include "FactoryPresets.h"

namespace Render
{
namespace
{
// The text --help and the man page are both made from.
const char* const summary = "runs the Quillanthorpe plug-in offline over an audio file";

const char* const usageLines[] {
    "IN OUT [options]",
    "IN [OUT] --stems DIR [--plot FILE.png] [options]",
    "IN --analyse [--json FILE] [--plot FILE.png] [options]",
    "--demo DIR [options]",
    "--save-preset FILE [--preset FILE|NAME] [parameter options]",
};

const char* const descriptionText =
    "IN is a WAV, RF64, Wave64, AIFF, CAF, FLAC or Ogg file with 1 to 64 channels (all sharing one linked gate) at "
    "1 to 768 kHz. OUT is written in the format its extension names (.wav, .aif/.aiff, .flac) with the input's "
    "samples (24 bits for input without a depth of its own; float input as float) unless --bits chooses others. "
    "A file that ends before its header says renders what it holds, with a warning.";

const char* const exampleLines[] {
    "quillanthorpe-render drums.wav drums-ghosts-down.wav --threshold -24 --release 40 --ghosts 0.3 --plot drums.png",
    "quillanthorpe-render drums.wav --analyse --json drums.json",
    "quillanthorpe-render drums.wav drums-out.wav --threshold auto --ghosts 0.3 --plot drums.png",
};

const char* const exitStatus[] {
    "0: the outputs were written (or the report printed).",
    "1: a file or processing problem: an input that cannot be read, an output that cannot be written, a "
    "threshold that cannot be suggested. Nothing is left half-written.",
    "2: a command-line problem: an unknown option, a value out of range, options that do not go together.",
};

// The column where the options' descriptions start.
constexpr int descriptionColumn = 20;

// An option's lines of description, with its range and default.
juce::String optionDescription (const OptionEntry& option)
{
    return juce::String (option.help)
        .replace ("{range}", rangeText (option.argument))
        .replace ("{default}", defaultText (option.argument));
}

// "  --release MS      gate release, 1 to 250 ms (default 10)": the name
// and argument, then the description, its further lines under its first.
juce::String optionText (const OptionEntry& option)
{
    juce::String label ("  ");
    label << option.name << (*option.argumentName != '\0' ? " " : "") << option.argumentName;

    const auto description = optionDescription (option);
    const auto indent = juce::String::repeatedString (" ", descriptionColumn);
    // A label too long for its column gets a line of its own.
    const auto start = label.length() + 2 > descriptionColumn ? label + "\n" + indent
                                                              : label.paddedRight (' ', descriptionColumn - 2) + "  ";
    return start + description.replace ("\n", "\n" + indent) + "\n";
}
// Words of text on lines of at most width characters.
juce::StringArray wrapped (const juce::String& text, int width)
{
    juce::StringArray lines;
    juce::String line;

    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line.clear();
        }

        line << (line.isEmpty() ? "" : " ") << word;
    }

    lines.add (line);
    return lines;
}

// Each factory preset's name and what it is for.
juce::String factoryPresetsText()
{
    juce::String text ("\nFactory presets (--preset \"NAME\"):\n");
    const auto indent = juce::String::repeatedString (" ", descriptionColumn);

    for (const auto& preset : FactoryPresets::all())
    {
        const auto label = "  " + juce::String (preset.name);
        // A name too long for its column gets a line of its own.
        text << (label.length() + 2 > descriptionColumn ? label + "\n" + indent
                                                        : label.paddedRight (' ', descriptionColumn))
             << wrapped (preset.purpose, 58).joinIntoString ("\n" + indent) << "\n";
    }

    return text;
}
} // namespace

juce::String versionText()
{
    return juce::String ("quillanthorpe-render ") + Identity::version + " (" + Identity::name + " " + Identity::version
        + ", by " + Identity::vendor + "; GPL-3.0-or-later)\n";
}

// The introduction of --help: the summary, the usage and the description.
juce::String introductionText()
{
    juce::String text;
    text << "quillanthorpe-render: " << summary << ".\n\nUsage:\n";

    for (const auto* line : usageLines)
        text << "  quillanthorpe-render " << line << "\n";

    return text << "\n" << wrapped (descriptionText, 78).joinIntoString ("\n") << "\n";
}

juce::String examplesText()
{
    juce::String text ("Example:\n");

    for (const auto* line : exampleLines)
        text << "  " << line << "\n";

    return text;
}

juce::String helpText()
{
    juce::String text (introductionText());

    for (const auto& section : optionTable())
    {
        text << "\n" << section.heading << "\n";

        for (const auto& option : section.options)
            if (option.help != nullptr)
                text << optionText (option);
    }

    return text << factoryPresetsText() << "\n" << examplesText();
}
//==============================================================================
// The man page: the same text, as roff.
namespace
{
// Text as roff prints it: backslashes and hyphens escaped, and a line that
// would start with a control character kept as text.
juce::String roff (const juce::String& text)
{
    auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-");
    return escaped.startsWithChar ('.') || escaped.startsWithChar ('\'') ? "\\&" + escaped : escaped;
}

juce::String joined (const juce::String& lines) { return lines.replace ("\n", " "); }
} // namespace

juce::String manPageText()
{
    juce::String t;
    t << ".TH QUILLANTHORPE-RENDER \"1\" \"\" \"quillanthorpe-render " << Identity::version << "\" \"User Commands\"\n"
      << ".SH NAME\nquillanthorpe-render \\- " << roff (summary) << "\n"
      << ".SH SYNOPSIS\n.nf\n";

    for (const auto* line : usageLines)
        t << "\\fBquillanthorpe-render\\fR " << roff (line) << "\n";

    t << ".fi\n.SH DESCRIPTION\n" << roff (descriptionText) << "\n.SH OPTIONS\n";

    for (const auto& section : optionTable())
    {
        t << ".SS " << roff (juce::String (section.heading).trimCharactersAtEnd (":")) << "\n";

        for (const auto& option : section.options)
            if (option.help != nullptr)
                t << ".TP\n\\fB" << roff (option.name) << "\\fR"
                  << (*option.argumentName != '\0' ? " \\fI" + roff (option.argumentName) + "\\fR" : juce::String())
                  << "\n"
                  << roff (joined (optionDescription (option))) << "\n";
    }

    t << ".SH FACTORY PRESETS\nEach is a name for \\fB\\-\\-preset\\fR:\n";

    for (const auto& preset : FactoryPresets::all())
        t << ".TP\n\\fB" << roff (preset.name) << "\\fR\n" << roff (preset.purpose) << "\n";

    t << ".SH EXAMPLES\n.nf\n";

    for (const auto* line : exampleLines)
        t << roff (line) << "\n";

    t << ".fi\n.SH EXIT STATUS\n";

    for (const auto* line : exitStatus)
    {
        const juce::String text (line);
        t << ".TP\n.B " << text.upToFirstOccurrenceOf (":", false, false) << "\n"
          << roff (text.fromFirstOccurrenceOf (": ", false, false)) << "\n";
    }

    return t << ".SH SEE ALSO\nThe renderer's manual, \\fI/usr/share/doc/quillanthorpe/docs/renderer.md\\fR, and the "
                "plug-in's, \\fI/usr/share/doc/quillanthorpe/docs/user\\-manual.md\\fR, with the README beside them.\n";
}
} // namespace Render
