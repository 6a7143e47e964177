// quillanthorpe-typeface-writer: writes the typefaces the renderer's plot
// draws its text with, as JUCE CustomTypeface streams (glyph outlines,
// advance widths, kerning).
//
//   quillanthorpe-typeface-writer REGULAR-OUT BOLD-OUT
//
// The source is the face JUCE's default sans-serif font resolves to through
// FreeType and fontconfig, which must be DejaVu Sans (Debian's
// fonts-dejavu-core): the Linux renderer drew its plots with it, and a plot
// drawn from these outlines has the same pixels. Built into the renderer,
// the outlines make the plot the same on every platform: Windows' own font
// engines would draw other glyphs.
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <map>

namespace
{
// Latin (with Latin-1 and Extended-A and B), Greek, Cyrillic, general
// punctuation and a few symbols: the characters a file name in a title is
// likely to hold. JUCE draws a character that a CustomTypeface lacks from the
// system's fallback font, so the plot must replace those itself.
constexpr juce::juce_wchar ranges[][2] {
    { 0x20, 0x7e },     { 0xa0, 0x24f },    { 0x370, 0x3ff },   { 0x400, 0x4ff },
    { 0x2010, 0x205e }, { 0x20ac, 0x20ac }, { 0x2122, 0x2122 }, { 0x2212, 0x2212 },
};

struct Positions
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
};

Positions positionsOf (juce::Typeface& face, const juce::String& text)
{
    Positions p;
    face.getGlyphPositions (text, p.glyphs, p.offsets);
    return p;
}

bool writeFace (bool bold, const juce::File& target)
{
    const juce::Font font (15.0f, bold ? juce::Font::bold : juce::Font::plain);
    auto source = font.getTypefacePtr();

    if (source == nullptr || source->getName() != "DejaVu Sans")
    {
        std::cerr << "quillanthorpe-typeface-writer: the default sans-serif face is "
                  << (source != nullptr ? source->getName() : juce::String ("missing")) << ", not DejaVu Sans\n";
        return false;
    }

    juce::CustomTypeface copy;
    copy.setCharacteristics (source->getName(), source->getStyle(), source->getAscent(), '?');
    std::map<juce::juce_wchar, float> widths;

    for (const auto& range : ranges)
    {
        for (auto c = range[0]; c <= range[1]; ++c)
        {
            const auto p = positionsOf (*source, juce::String::charToString (c));

            if (p.glyphs.isEmpty() || p.glyphs[0] < 0 || p.offsets.size() < 2)
                continue;

            juce::Path outline;
            source->getOutlineForGlyph (p.glyphs[0], outline);
            copy.addGlyph (c, outline, p.offsets[1]);
            widths[c] = p.offsets[1];
        }
    }

    // Every pair in both orders (CustomTypeface::addGlyphsFromOtherTypeface
    // keeps one order only).
    for (const auto& [first, width] : widths)
    {
        for (const auto& second : widths)
        {
            const auto p =
                positionsOf (*source, juce::String::charToString (first) + juce::String::charToString (second.first));

            if (p.offsets.size() > 2 && p.offsets[1] != width)
                copy.addKerningPair (first, second.first, p.offsets[1] - width);
        }
    }

    target.deleteFile();
    juce::FileOutputStream out (target);
    return out.openedOk() && copy.writeToStream (out) && out.getStatus().wasOk();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 3)
    {
        std::cerr << "usage: quillanthorpe-typeface-writer REGULAR-OUT BOLD-OUT\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return writeFace (false, cwd.getChildFile (argv[1])) && writeFace (true, cwd.getChildFile (argv[2])) ? 0 : 1;
}
