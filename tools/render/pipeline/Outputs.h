#pragma once

#include "Job.h"
#include "output/Cleanup.h"
#include "plot/Plot.h"
#include "StemChain.h"

#include <array>
#include <optional>

namespace Render
{
/** The audio files a render writes block by block, and the plot it draws:
    opened for a job (the stems folder created where it does not exist yet),
    written as the blocks come, moved into place by commit(). Until then
    each audio file is a temporary file beside its destination, and should
    the render stop, these and a stems folder created for it go again. */
class RenderOutputs
{
public:
    /** Opens every output; a Failure says which cannot be. */
    RenderOutputs (const RenderJob& job, double sampleRate, int numChannels, juce::int64 length);

    /** Writes the next block of the processors' outputs and draws it, with the input. */
    void write (const juce::AudioBuffer<float>& input, const StemChain& processors, int numSamples);

    /** The plot being drawn, or nullptr when the job asks for none. */
    WaveformPlot* getPlot() noexcept { return plot.get(); }

    /** Moves the audio files into place and keeps the stems folder. */
    void commit();

private:
    const RenderJob& job;
    std::optional<Cleanup::CreatedFolder> createdFolder; // before the files, which go first
    std::unique_ptr<AudioOutput> output;
    std::array<std::unique_ptr<AudioOutput>, 3> stems; // mix, Pops, Ghosts
    std::unique_ptr<WaveformPlot> plot;

    void openStems (double sampleRate, int numChannels);
};

/** Writes a whole file in place (through a temporary file): the preset (a
    VST 3 preset file when the name ends in .vstpreset, otherwise the state
    chunk itself), the plot as a PNG image, the analysis as JSON text. */
void writePreset (const juce::File& target, const juce::MemoryBlock& state);
void writePlot (const juce::File& target, const juce::Image& image);
void writeText (const juce::File& target, const juce::String& text);
} // namespace Render
