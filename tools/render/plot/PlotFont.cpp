#include "PlotFont.h"

#include <set>

namespace Render
{
namespace PlotTypefaceData
{
extern const unsigned char regular[];
extern const int regularSize;
extern const unsigned char bold[];
extern const int boldSize;
} // namespace PlotTypefaceData

namespace
{
constexpr juce::juce_wchar replacement = '?';

// A CustomTypeface asks loadGlyphIfPossible for a character it lacks before
// it turns to the system's fallback font: the replacement's outline is
// added under that character instead, so no system font is ever used.
class BuiltInTypeface final : public juce::CustomTypeface
{
public:
    explicit BuiltInTypeface (juce::InputStream& stream) : juce::CustomTypeface (stream) {}

    juce::String replaceMissing (const juce::String& text)
    {
        juce::String result;

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            getStringWidth (juce::String::charToString (c)); // looks the character up
            result += missing.count (c) != 0 ? replacement : c;
        }

        return result;
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        if (character == replacement)
            return false;

        // A CustomTypeface's glyph numbers are its characters.
        missing.insert (character);
        juce::Path outline;
        getOutlineForGlyph ((int) replacement, outline);
        addGlyph (character, outline, getStringWidth (juce::String::charToString (replacement)));
        return true;
    }

private:
    std::set<juce::juce_wchar> missing;
};

BuiltInTypeface& face (bool bold)
{
    const auto load = [] (const unsigned char* data, int size)
    {
        juce::MemoryInputStream stream (data, (size_t) size, false);
        return juce::ReferenceCountedObjectPtr<BuiltInTypeface> (new BuiltInTypeface (stream));
    };

    static const auto regularFace = load (PlotTypefaceData::regular, PlotTypefaceData::regularSize);
    static const auto boldFace = load (PlotTypefaceData::bold, PlotTypefaceData::boldSize);
    return bold ? *boldFace : *regularFace;
}
} // namespace

juce::Font plotFont (float height, bool bold)
{
    return juce::Font (juce::Typeface::Ptr (&face (bold))).withHeight (height);
}

juce::String plotText (const juce::String& text, bool bold) { return face (bold).replaceMissing (text); }
} // namespace Render
