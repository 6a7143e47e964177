/*
 * Collects a render's samples into one minimum and maximum per pixel column, then paints them as
 * three bands, with a level histogram below when hits were given. add() must see the blocks in
 * order, since a running position maps samples to columns; setHits() has to come before render(),
 * as it changes the layout. render() only reads what was collected. Bands and histogram are
 * painted background first, so lines, marks and labels follow in a fixed order.
 */
#include "Plot.h"

#include "PlotFont.h"
#include "PlotLayout.h"
#include "dsp/Decibels.h"

#include <cmath>
#include <limits>

namespace Render
{
using namespace PlotLayout;

// The columns are counted here for the full height, while setHits() may later make the bands
// lower. drawBand() paints one pixel per column, so the band width must not depend on the height.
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
        // With 48000 samples on 1000 columns, sample 24000 falls in column 500. The product is
        // taken in 64 bits, as long files would overflow an int, and an announced length of 0
        // divides by 1 instead.
        const auto column =
            (size_t) (((position + i) * (juce::int64) columns) / juce::jmax ((juce::int64) 1, totalSamples));

        for (size_t t = 0; t < 3; ++t)
        {
            // Samples beyond the announced length pile up in the last column rather than run past
            // the trace.
            auto& c = traces[t][juce::jmin (column, (size_t) columns - 1)];

            for (int channel = 0; channel < buffers[t]->getNumChannels(); ++channel)
            {
                // NaN has no place on the plot, infinity the edge of the float range.
                const auto sample = juce::jlimit (-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                                  buffers[t]->getSample (channel, i));

                // NaN fails both comparisons of the clamp and comes out unchanged, so it can still
                // be caught here.
                if (std::isnan (sample))
                    continue;

                // The first sample sets both ends. Starting from the default 0 would stretch a
                // column holding 0.2 to 0.3 down to the zero line.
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

// Even an empty list switches the histogram on. It takes three tenths of the height: of 720 pixels
// the histogram gets 216 and the bands keep 504.
void WaveformPlot::setHits (std::vector<HitMark> marks)
{
    hits = std::move (marks);
    withHits = true;
}

juce::Rectangle<int> WaveformPlot::bandRect (int band) const { return bandArea (width, bandsHeight(), band); }

juce::Image WaveformPlot::render (const Labels& labels) const
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    const auto scale = commonScale();

    g.setColour (text);
    g.setFont (plotFont (15.0f, true));
    g.drawText (plotText (labels.title, true), marginLeft, 6, width - marginLeft - marginRight, 22,
                juce::Justification::centredLeft, true);

    // Each band fills its own background, so the threshold and the hit marks must be drawn after
    // it or they would be covered.
    drawBand (g, 0, scale, "Input");
    drawBand (g, 1, scale, "Pops");
    drawBand (g, 2, scale, "Ghosts");
    drawThreshold (g, labels, scale);
    drawTimeAxis (g);

    if (withHits)
    {
        drawHitMarks (g);
        drawHistogram (g, labels);
    }

    return image;
}

// One scale for all three bands: the largest magnitude of any trace.
float WaveformPlot::commonScale() const
{
    // Columns without samples still hold 0 and cannot raise the scale.
    float scale = 0.0f;

    for (const auto& trace : traces)
        for (const auto& c : trace)
            scale = juce::jmax (scale, std::abs (c.minimum), std::abs (c.maximum));

    // Complete silence gets a scale of 1, because the drawing code divides by it.
    return scale > 0.0f ? scale : 1.0f;
}

// The gate opens where the trimmed input's magnitude passes the threshold:
// on the input's own scale that is threshold minus trim.
void WaveformPlot::drawThreshold (juce::Graphics& g, const Labels& labels, float scale) const
{
    const auto band = bandRect (0);
    // As a fraction of the band's half height: a threshold of -40 dB without trim is a gain of
    // 0.01, and with a scale of 0.5 the line sits at 0.02. A trim of +6 dB would move it to -46 dB
    // on the input.
    const auto level = DSP::Decibels::decibelsToGain (labels.thresholdDb - labels.inputTrimDb) / scale;
    const auto half = (float) band.getHeight() * 0.5f - 2.0f;
    const auto centre = (float) band.getCentreY();

    // Above 1 the line would fall outside the band, so it is dropped and the label says so
    // instead.
    if (level <= 1.0f)
    {
        g.setColour (threshold);

        for (const auto sign : { -1.0f, 1.0f })
        {
            const auto y = (int) std::lround (centre - sign * level * half);

            // Dashes of 5 pixels every 8, the last one cut at the band's right edge.
            for (int x = band.getX(); x < band.getRight(); x += 8)
                g.fillRect (x, y, juce::jmin (5, band.getRight() - x), 1);
        }
    }

    g.setColour (threshold);
    g.setFont (plotFont (13.0f, false));
    juce::String label;
    label << "threshold " << juce::String (labels.thresholdDb, 1) << " dB";

    if (labels.inputTrimDb != 0.0f)
        label << " (trim " << juce::String (labels.inputTrimDb, 1) << " dB)";

    if (level > 1.0f)
        label << ", above the plotted range";

    // The label sits just above the upper line, but is pushed down when that would take it out of
    // the band's top.
    const auto y = level <= 1.0f ? (int) std::lround (centre - level * half) - 18 : band.getY() + 2;
    g.drawText (label, band.getRight() - 360, juce::jmax (band.getY() + 2, y), 354, 16,
                juce::Justification::centredRight, false);
}

void WaveformPlot::drawBand (juce::Graphics& g, int band, float scale, const juce::String& name) const
{
    const auto area = bandRect (band);
    g.setColour (bandBackground);
    g.fillRect (area);
    g.setColour (grid);
    g.fillRect (area.getX(), area.getCentreY(), area.getWidth(), 1);

    // Two pixels stay free at either end: in a band 100 high, a full-scale sample reaches 48
    // pixels from the centre.
    const auto half = (float) area.getHeight() * 0.5f - 2.0f;
    const auto centre = (float) area.getCentreY();
    const auto& trace = traces[(size_t) band];
    g.setColour (band == 0 ? inputTrace : band == 1 ? popsTrace : ghostsTrace);

    for (int x = 0; x < columns; ++x)
    {
        const auto& c = trace[(size_t) x];

        if (! c.used)
            continue;

        // Pixel rows count downwards, so the maximum gives the top.
        const auto top = (int) std::lround (centre - c.maximum / scale * half);
        const auto bottom = (int) std::lround (centre - c.minimum / scale * half);

        // What stays within half a pixel of zero draws nothing, so a silent
        // (or practically silent) stretch stays visibly empty.
        if (top == (int) std::lround (centre) && bottom == top)
            continue;
        // Both end rows count: rows 10 to 12 make a bar 3 high, and a constant level away from
        // zero still shows as one pixel.
        g.fillRect (area.getX() + x, top, 1, juce::jmax (1, bottom - top + 1));
    }

    g.setColour (text);
    g.setFont (plotFont (15.0f, true));
    g.drawText (name, 4, area.getY(), marginLeft - 8, area.getHeight(), juce::Justification::centredLeft, false);
}

void WaveformPlot::drawTimeAxis (juce::Graphics& g) const
{
    const auto area = bandRect (2);
    const auto y = area.getBottom() + 4;
    const auto seconds = sampleRate > 0.0 ? (double) totalSamples / sampleRate : 0.0;

    g.setColour (grid);
    g.fillRect (area.getX(), y, area.getWidth(), 1);

    // Without a length there is nothing to mark, and the tick positions below would divide by
    // zero.
    if (! (seconds > 0.0))
        return;

    // The first step from 1-2-5 series that gives at most about 12 ticks.
    double step = 0.001;

    // The factors 2, 2.5, 2 repeat, giving 0.001, 0.002, 0.005, 0.01 and so on. For 10 seconds,
    // 0.5 would mean 20 steps, so the loop goes on to 1 and stops.
    for (int i = 0; seconds / step > 12.0; ++i)
        step *= (i % 3 == 1) ? 2.5 : 2.0;

    g.setFont (plotFont (12.0f, false));

    // Each time is multiplied out afresh, so rounding errors do not add up; the small tolerance
    // keeps a tick that falls exactly on the end.
    for (int i = 0; (double) i * step <= seconds + 1e-9; ++i)
    {
        const auto t = (double) i * step;
        // Scaled to the width less one, so the final tick lands on the band's last pixel.
        const auto x = area.getX() + (int) std::lround (t / seconds * (double) (area.getWidth() - 1));
        g.setColour (grid);
        g.fillRect (x, y, 1, 6);

        g.setColour (text);
        const auto decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
        g.drawText (juce::String (t, decimals) + " s", x - 40, y + 7, 80, 16, juce::Justification::centred, false);
    }
}
} // namespace Render

namespace Render
{
// A small triangle at the top of the input band for each hit, in the colour
// of the stem the gate sent it to; a red bar under it when that contradicts
// the hit's level group.
void WaveformPlot::drawHitMarks (juce::Graphics& g) const
{
    const auto band = bandRect (0);

    for (const auto& hit : hits)
    {
        // The same mapping as in add(), so a mark stands over the column that holds its onset; the
        // clamp below keeps a late onset on the plot.
        const auto column = (int) ((hit.sample * (juce::int64) columns) / juce::jmax ((juce::int64) 1, totalSamples));
        const auto x = (float) (band.getX() + juce::jlimit (0, columns - 1, column));
        juce::Path triangle;
        triangle.addTriangle (x - 4.0f, (float) band.getY(), x + 4.0f, (float) band.getY(), x,
                              (float) band.getY() + 8.0f);
        g.setColour (hit.pop ? popsTrace : ghostsTrace);
        g.fillPath (triangle);

        if (hit.misclassified)
        {
            g.setColour (threshold);
            g.fillRect ((int) x - 4, band.getY() + 10, 9, 3);
        }
    }
}

// The hits' key peaks in 1 dB bins, each bar split into the hits the gate let
// through (Pops colour) and those it kept out (Ghosts colour), with the
// threshold as a red line on the same dB axis.
void WaveformPlot::drawHistogram (juce::Graphics& g, const Labels& labels) const
{
    const auto top = bandsHeight() + 8;
    // The 18 pixels above the box hold the caption, the 26 below it the ticks and their numbers.
    const juce::Rectangle<int> box (marginLeft, top + 18, width - marginLeft - marginRight, height - top - 18 - 26);
    g.setColour (bandBackground);
    g.fillRect (box);

    g.setColour (text);
    g.setFont (plotFont (13.0f, true));
    g.drawText ("Note levels (key peak, dBFS) of " + juce::String ((int) hits.size())
                    + " notes: orange the gate let through (Pops), green it kept out (Ghosts)",
                box.getX(), top, box.getWidth(), 16, juce::Justification::centredLeft, false);
    g.drawText ("Levels", 4, box.getY(), marginLeft - 8, box.getHeight(), juce::Justification::centredLeft, false);

    // Too small a box keeps its captions but gets no bars or axis.
    if (box.getWidth() < 10 || box.getHeight() < 10)
        return;

    const auto axis = levelAxis (box, labels.thresholdDb);
    drawHistogramBars (g, axis);
    drawLevelAxis (g, axis, labels.thresholdDb);
}

// The axis: whole 6 dB steps around the levels and the threshold.
WaveformPlot::LevelAxis WaveformPlot::levelAxis (juce::Rectangle<int> box, float thresholdDb) const
{
    // Starting from the threshold keeps its line inside the axis, and gives a usable range even
    // without hits.
    auto lowest = (double) thresholdDb, highest = (double) thresholdDb;

    for (const auto& hit : hits)
    {
        lowest = juce::jmin (lowest, (double) hit.peakDb);
        highest = juce::jmax (highest, (double) hit.peakDb);
    }

    // The offsets leave at least 3 dB free below and 0.6 dB above, so the range is never zero,
    // which xOf() needs for its division. Levels from -50 to -20 give an axis from -54 to -18.
    return { box, std::floor (lowest / 6.0 - 0.5) * 6.0, std::ceil (highest / 6.0 + 0.1) * 6.0 };
}

int WaveformPlot::LevelAxis::xOf (double db) const
{
    // On an axis from -54 to -18 across 720 pixels, -36 dB lies 360 pixels from the left edge.
    return box.getX() + (int) std::lround ((db - lowest) / (highest - lowest) * (double) box.getWidth());
}

void WaveformPlot::drawHistogramBars (juce::Graphics& g, const LevelAxis& axis) const
{
    // Both ends are whole multiples of 6, so the bins are exactly 1 dB wide: -54 to -18 makes 36.
    const auto bins = juce::jmax (1, (int) (axis.highest - axis.lowest));
    std::vector<int> pops ((size_t) bins, 0), ghosts ((size_t) bins, 0);

    for (const auto& hit : hits)
    {
        // On that axis a peak of -41.3 dB lies 12.7 above the start and counts in bin 12, from -42
        // to -41 dB.
        const auto bin = (size_t) juce::jlimit (0, bins - 1, (int) std::floor ((double) hit.peakDb - axis.lowest));
        ++(hit.pop ? pops : ghosts)[bin];
    }

    // Starts at 1 so that barHeight() can divide by it when there are no hits.
    int most = 1;

    for (size_t i = 0; i < (size_t) bins; ++i)
        most = juce::jmax (most, pops[i] + ghosts[i]);

    const auto& box = axis.box;
    const auto barHeight = [&] (int count)
    {
        return (int) std::lround ((double) count / (double) most * (double) (box.getHeight() - 4));
    };

    for (int i = 0; i < bins; ++i)
    {
        const auto x0 = axis.xOf (axis.lowest + i) + 1, x1 = axis.xOf (axis.lowest + i + 1);
        // The Pops part is the rounded total less the Ghosts part, so the stack ends where the
        // total belongs. At 100 pixels for 6 notes, one of each gives 17 and 16, together the 33
        // of two notes; rounded apart they would reach 34.
        const auto ghostHeight = barHeight (ghosts[(size_t) i]),
                   popHeight = barHeight (ghosts[(size_t) i] + pops[(size_t) i]) - ghostHeight;
        g.setColour (ghostsTrace);
        // The left edge is moved in by one pixel to part neighbouring bars, and a bin too narrow
        // for that still gets a width of 1.
        g.fillRect (x0, box.getBottom() - ghostHeight, juce::jmax (1, x1 - x0), ghostHeight);
        g.setColour (popsTrace);
        g.fillRect (x0, box.getBottom() - ghostHeight - popHeight, juce::jmax (1, x1 - x0), popHeight);
    }
}

// The threshold's line, and the dB ticks under the box.
void WaveformPlot::drawLevelAxis (juce::Graphics& g, const LevelAxis& axis, float thresholdDb) const
{
    const auto& box = axis.box;
    g.setColour (threshold);
    g.fillRect (axis.xOf (thresholdDb), box.getY(), 2, box.getHeight());

    g.setColour (grid);
    g.fillRect (box.getX(), box.getBottom() + 2, box.getWidth(), 1);

    g.setFont (plotFont (12.0f, false));

    // The axis starts on a multiple of 6, so the labels are whole numbers: -54 to -18 gets seven
    // ticks.
    for (auto db = axis.lowest; db <= axis.highest + 1.0e-9; db += 6.0)
    {
        const auto x = axis.xOf (db);
        g.setColour (grid);
        g.fillRect (x, box.getBottom() + 2, 1, 5);

        g.setColour (text);
        g.drawText (juce::String ((int) db) + " dB", x - 30, box.getBottom() + 8, 60, 14, juce::Justification::centred,
                    false);
    }

    g.setColour (threshold);
    g.setFont (plotFont (13.0f, false));
    g.drawText ("threshold " + juce::String (thresholdDb, 1) + " dB", axis.xOf (thresholdDb) + 6, box.getY() + 2, 200,
                16, juce::Justification::centredLeft, false);
}
} // namespace Render
