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
        float thresholdDb = -40.0f;   // the gate's threshold ...
        float inputTrimDb = 0.0f;     // ... applied after this trim
    };

    /** Draws the plot; text is left out when no font can be found. */
    juce::Image render (const Labels& labels) const;

    /** Whether JUCE finds any font to draw text with. */
    static bool fontsAvailable();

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

    void drawBand (juce::Graphics&, int band, float scale, bool withText, const juce::String& name) const;
    void drawTimeAxis (juce::Graphics&, bool withText) const;
};
} // namespace Render
