#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Render::PlotLayout
{
/** The plot's default size in pixels. */
constexpr int defaultWidth = 1200;
constexpr int defaultHeight = 720;

/** Margins around the three bands: title above, time axis below. */
constexpr int marginLeft = 80, marginRight = 20, marginTop = 34, marginBottom = 42, bandGap = 12;

// Traces are drawn as opaque one-pixel columns in exactly these colours.
inline const juce::Colour background { 0xffffffff };
inline const juce::Colour bandBackground { 0xfff3f4f6 };
inline const juce::Colour grid { 0xffc8ccd2 };
inline const juce::Colour text { 0xff202428 };
inline const juce::Colour inputTrace { 0xff3465a4 };
inline const juce::Colour popsTrace { 0xffd9701a };
inline const juce::Colour ghostsTrace { 0xff2e9a5a };
inline const juce::Colour threshold { 0xffd0202a };

/** Band 0 (input), 1 (Pops) or 2 (Ghosts) in a plot of the given size. */
inline juce::Rectangle<int> bandArea (int width, int height, int band)
{
    const int innerHeight = height - marginTop - marginBottom - 2 * bandGap;
    const int bandHeight = innerHeight / 3;
    return { marginLeft, marginTop + band * (bandHeight + bandGap), width - marginLeft - marginRight, bandHeight };
}
} // namespace Render::PlotLayout
