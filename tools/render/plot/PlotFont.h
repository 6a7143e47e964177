#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Render
{
/** The font the plot's text is drawn in: DejaVu Sans or DejaVu Sans Bold,
    from the outlines built into the renderer (tools/typeface/), so that a
    plot has the same pixels on every platform whatever fonts it has. A
    character outside the built-in ranges is drawn as '?', never from a
    system font. */
juce::Font plotFont (float height, bool bold);

/** The text with every character that plotFont (any height, the same
    boldness) lacks replaced by '?'. */
juce::String plotText (const juce::String& text, bool bold);
} // namespace Render
