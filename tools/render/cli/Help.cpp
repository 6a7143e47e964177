#include "Options.h"

#include "OptionTable.h"

#include "FactoryPresets.h"

namespace Render
{
namespace
{
const char* const introduction = R"(quillanthorpe-render: runs the Quillanthorpe plug-in offline over an audio file.

Usage:
  quillanthorpe-render IN OUT [options]
  quillanthorpe-render IN [OUT] --stems DIR [--plot FILE.png] [options]
  quillanthorpe-render IN --analyse [--json FILE] [--plot FILE.png] [options]
  quillanthorpe-render --demo DIR [options]
  quillanthorpe-render --save-preset FILE [--preset FILE|NAME] [parameter options]

IN is a WAV, RF64, Wave64, AIFF, CAF, FLAC or Ogg file with 1 to 64 channels
(all sharing one linked gate) at 1 to 768 kHz. OUT is written in the format
its extension names (.wav, .aif/.aiff, .flac) with the input's bit depth (24
bits for input without one; float input as float). A file that ends before
its header says renders what it holds, with a warning.
)";

const char* const examples = R"(Example:
  quillanthorpe-render drums.wav drums-ghosts-down.wav --threshold -24 --release 40 --ghosts 0.3 --plot drums.png
  quillanthorpe-render drums.wav --analyse --json drums.json
  quillanthorpe-render drums.wav drums-out.wav --threshold auto --ghosts 0.3 --plot drums.png
)";

// The column where the options' descriptions start.
constexpr int descriptionColumn = 20;

// "  --release MS      gate release, 1 to 250 ms (default 10)": the name
// and argument, then the description, its further lines under its first.
juce::String optionText (const OptionEntry& option)
{
    juce::String label ("  ");
    label << option.name << (*option.argumentName != '\0' ? " " : "") << option.argumentName;

    const auto description = juce::String (option.help)
                                 .replace ("{range}", rangeText (option.argument))
                                 .replace ("{default}", defaultText (option.argument));
    const auto indent = juce::String::repeatedString (" ", descriptionColumn);
    return label.paddedRight (' ', descriptionColumn - 2) + "  " + description.replace ("\n", "\n" + indent) + "\n";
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

juce::String helpText()
{
    juce::String text (introduction);

    for (const auto& section : optionTable())
    {
        text << "\n" << section.heading << "\n";

        for (const auto& option : section.options)
            if (option.help != nullptr)
                text << optionText (option);
    }

    return text << factoryPresetsText() << "\n" << examples;
}
} // namespace Render
