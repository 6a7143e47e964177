#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace Render
{
/** The input, the Pops and the Ghosts of one render, one band above the other on
    a shared time axis, drawn headless into an image. Samples arrive block by
    block; each pixel column keeps the smallest and largest sample (over all
    channels) of its stretch of time. All three bands share one vertical scale,
    so their heights compare directly. */
class WaveformPlot
{
public:
    WaveformPlot (int width, int height, juce::int64 totalSamples, double sampleRate);

    void add (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& pops,
              const juce::AudioBuffer<float>& ghosts, int numSamples);

    struct Labels
    {
        juce::String title;
        float thresholdDb = -40.0f; // the gate's threshold ...
        float inputTrimDb = 0.0f;   // ... applied after this trim
    };

    /** A hit found by the level analysis, as the gate treated it. */
    struct HitMark
    {
        juce::int64 sample = 0;     // its onset
        float peakDb = 0.0f;        // its key peak (after trim)
        bool pop = false;           // the gate let it through
        bool misclassified = false; // against its level group
    };

    /** Marks the hits on the input band (Pops colour or Ghosts colour, a red
        tick under a misclassified one) and adds, below the bands, a histogram
        of their levels with the threshold. */
    void setHits (std::vector<HitMark> marks);

    /** Draws the plot, its text in the built-in font (PlotFont.h). */
    juce::Image render (const Labels& labels) const;

private:
    struct Column
    {
        float minimum = 0.0f, maximum = 0.0f;
        bool used = false;
    };

    int width, height, columns;
    juce::int64 totalSamples, position = 0;
    double sampleRate;
    std::array<std::vector<Column>, 3> traces;
    std::vector<HitMark> hits;
    bool withHits = false;

    /** The height the three bands and the time axis share. */
    int bandsHeight() const noexcept { return withHits ? height - histogramHeight() : height; }
    int histogramHeight() const noexcept { return height * 3 / 10; }
    juce::Rectangle<int> bandRect (int band) const;

    /** The histogram's dB axis across its box, in whole 6 dB steps. */
    struct LevelAxis
    {
        juce::Rectangle<int> box;
        double lowest = 0.0, highest = 0.0;

        int xOf (double db) const;
    };

    float commonScale() const;
    void drawThreshold (juce::Graphics&, const Labels&, float scale) const;
    void drawHitMarks (juce::Graphics&) const;
    void drawHistogram (juce::Graphics&, const Labels&) const;
    LevelAxis levelAxis (juce::Rectangle<int> box, float thresholdDb) const;
    void drawHistogramBars (juce::Graphics&, const LevelAxis&) const;
    void drawLevelAxis (juce::Graphics&, const LevelAxis&, float thresholdDb) const;
    void drawBand (juce::Graphics&, int band, float scale, const juce::String& name) const;
    void drawTimeAxis (juce::Graphics&) const;
};
} // namespace Render
