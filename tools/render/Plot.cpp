/*
 * Reduces three signals to a minimum and maximum per pixel column, then draws them as stacked
 * bands with the threshold and a time axis. Blocks must be added in order and without gaps,
 * because the running position alone decides which column a sample falls into. Drawing reads the
 * collected columns without changing them, and takes its geometry from bandArea, so the bands, the
 * threshold lines and the axis line up.
 */
#include "Plot.h"

#include "PlotLayout.h"

#include <cmath>

namespace Render
{
using namespace PlotLayout;

// All three traces get the width of the first band, so a column index means the same stretch of
// time in each.
WaveformPlot::WaveformPlot (int w, int h, juce::int64 total, double rate)
    : width (w), height (h), columns (bandArea (w, h, 0).getWidth()), totalSamples (total), sampleRate (rate)
{
    for (auto& trace : traces)
        trace.resize ((size_t) columns);
}

void WaveformPlot::add (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& pops,
                        const juce::AudioBuffer<float>& ghosts, int numSamples)
{
    const std::array<const juce::AudioBuffer<float>*, 3> buffers { &input, &pops, &ghosts };

    for (int i = 0; i < numSamples; ++i)
    {
        // With 1,000,000 samples over 1,000 columns, sample 2,500 lands in column 2. The lower
        // bound of 1 prevents a division by zero when the total is 0.
        const auto column = (size_t) (((position + i) * (juce::int64) columns) / juce::jmax ((juce::int64) 1, totalSamples));

        for (size_t t = 0; t < 3; ++t)
        {
            // Samples beyond the announced total collect in the last column instead of being
            // written past the end.
            auto& c = traces[t][juce::jmin (column, (size_t) columns - 1)];

            for (int channel = 0; channel < buffers[t]->getNumChannels(); ++channel)
            {
                const auto sample = buffers[t]->getSample (channel, i);

                // The first sample sets both ends. Starting from the default 0 would stretch a
                // column that holds 0.2 to 0.3 down to zero.
                if (! c.used)
                {
                    c.minimum = c.maximum = sample;
                    c.used = true;
                }
                else
                {
                    c.minimum = juce::jmin (c.minimum, sample);
                    c.maximum = juce::jmax (c.maximum, sample);
                }
            }
        }
    }

    position += numSamples;
}

bool WaveformPlot::fontsAvailable()
{
    return ! juce::Font::findAllTypefaceNames().isEmpty();
}

juce::Image WaveformPlot::render (const Labels& labels) const
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    const bool withText = fontsAvailable();

    // One scale for all three bands: the largest magnitude of any trace.
    float scale = 0.0f;

    for (const auto& trace : traces)
        for (const auto& c : trace)
            scale = juce::jmax (scale, std::abs (c.minimum), std::abs (c.maximum));

    // Traces that are silent or empty leave the scale at 0, and the drawing below divides by it.
    if (! (scale > 0.0f))
        scale = 1.0f;

    if (withText)
    {
        g.setColour (text);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (labels.title, marginLeft, 6, width - marginLeft - marginRight, 22,
                    juce::Justification::centredLeft, true);
    }

    drawBand (g, 0, scale, withText, "Input");
    drawBand (g, 1, scale, withText, "Pops");
    drawBand (g, 2, scale, withText, "Ghosts");

    // The gate opens where the trimmed input's magnitude passes the threshold:
    // on the input's own scale that is threshold minus trim.
    const auto band = bandArea (width, height, 0);
    // The result is a fraction of the band's half height: a threshold of -20 dB without trim is a
    // gain of 0.1, and with a scale of 0.5 that gives 0.2.
    const auto level = std::pow (10.0f, (labels.thresholdDb - labels.inputTrimDb) / 20.0f) / scale;
    // Must match the half height in drawBand, or the lines would not sit at the right level on the
    // trace. The 2 pixels keep full peaks off the band's edges.
    const auto half = (float) band.getHeight() * 0.5f - 2.0f;
    const auto centre = (float) band.getCentreY();

    // Above 1 the lines would fall outside the input band, so they are left out and the label says
    // so instead.
    if (level <= 1.0f)
    {
        g.setColour (threshold);

        for (const auto sign : { -1.0f, 1.0f })
        {
            // The threshold applies to the magnitude, hence one line on each side of the centre.
            // Image y grows downwards, so positive levels are subtracted.
            const auto y = (int) std::lround (centre - sign * level * half);

            // Dashes of 5 pixels with gaps of 3, the last one cut at the band's right edge.
            for (int x = band.getX(); x < band.getRight(); x += 8)
                g.fillRect (x, y, juce::jmin (5, band.getRight() - x), 1);
        }
    }

    if (withText)
    {
        g.setColour (threshold);
        g.setFont (juce::Font (13.0f));
        juce::String label;
        label << "threshold " << juce::String (labels.thresholdDb, 1) << " dB";

        if (labels.inputTrimDb != 0.0f)
            label << " (trim " << juce::String (labels.inputTrimDb, 1) << " dB)";

        if (level > 1.0f)
            label << ", above the plotted range";

        // The label sits 18 pixels above the upper line, and the jmax below keeps it from leaving
        // the band at the top.
        const auto y = level <= 1.0f ? (int) std::lround (centre - level * half) - 18 : band.getY() + 2;
        g.drawText (label, band.getRight() - 360, juce::jmax (band.getY() + 2, y), 354, 16,
                    juce::Justification::centredRight, false);
    }

    drawTimeAxis (g, withText);
    return image;
}

void WaveformPlot::drawBand (juce::Graphics& g, int band, float scale, bool withText, const juce::String& name) const
{
    const auto area = bandArea (width, height, band);
    g.setColour (bandBackground);
    g.fillRect (area);
    g.setColour (grid);
    g.fillRect (area.getX(), area.getCentreY(), area.getWidth(), 1);

    const auto half = (float) area.getHeight() * 0.5f - 2.0f;
    const auto centre = (float) area.getCentreY();
    const auto& trace = traces[(size_t) band];
    g.setColour (band == 0 ? inputTrace : band == 1 ? popsTrace : ghostsTrace);

    for (int x = 0; x < columns; ++x)
    {
        const auto& c = trace[(size_t) x];

        if (! c.used)
            continue;

        const auto top = (int) std::lround (centre - c.maximum / scale * half);
        const auto bottom = (int) std::lround (centre - c.minimum / scale * half);

        // What stays within half a pixel of zero draws nothing, so a silent
        // (or practically silent) stretch stays visibly empty.
        if (top == (int) std::lround (centre) && bottom == top)
            continue;
        // Both end rows are included, so rows 10 to 12 need a height of 3.
        g.fillRect (area.getX() + x, top, 1, juce::jmax (1, bottom - top + 1));
    }

    if (withText)
    {
        g.setColour (text);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (name, 4, area.getY(), marginLeft - 8, area.getHeight(), juce::Justification::centredLeft, false);
    }
}

void WaveformPlot::drawTimeAxis (juce::Graphics& g, bool withText) const
{
    const auto area = bandArea (width, height, 2);
    const auto y = area.getBottom() + 4;
    const auto seconds = sampleRate > 0.0 ? (double) totalSamples / sampleRate : 0.0;

    g.setColour (grid);
    g.fillRect (area.getX(), y, area.getWidth(), 1);

    if (! (seconds > 0.0))
        return;

    // The first step from 1-2-5 series that gives at most about 12 ticks.
    double step = 0.001;

    // The factors 2, 2.5, 2 repeat, giving 0.001, 0.002, 0.005, 0.01 and so on. For 30 seconds a
    // step of 2 would still give 15 intervals, so it stops at 5.
    for (int i = 0; seconds / step > 12.0; ++i)
        step *= (i % 3 == 1) ? 2.5 : 2.0;

    if (withText)
        g.setFont (juce::Font (12.0f));

    // Each tick is computed from its index, so rounding errors do not add up, and the small
    // tolerance keeps a tick that falls exactly on the end.
    for (int i = 0; (double) i * step <= seconds + 1e-9; ++i)
    {
        const auto t = (double) i * step;
        // Scaling to the width minus 1 keeps a tick at the very end on the band's last column.
        const auto x = area.getX() + (int) std::lround (t / seconds * (double) (area.getWidth() - 1));
        g.setColour (grid);
        g.fillRect (x, y, 1, 6);

        if (withText)
        {
            g.setColour (text);
            const auto decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
            g.drawText (juce::String (t, decimals) + " s", x - 40, y + 7, 80, 16, juce::Justification::centred, false);
        }
    }
}
} // namespace Render
