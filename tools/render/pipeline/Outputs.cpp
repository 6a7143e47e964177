/*
 * Carries a render's results to disk, in two ways. Audio files stay open across the render: the
 * constructor opens those the job names, write() takes the blocks in order, and commit() follows
 * once after the last one. An output the job does not want stays a null pointer, which write() and
 * commit() skip. Preset, plot image and text are written whole in one call, through one shared
 * helper. Errors on either way leave through fail().
 */
#include "Outputs.h"

#include "Failure.h"
#include "Vst3PresetFile.h"

namespace Render
{
namespace
{
std::unique_ptr<AudioOutput> openOutput (const juce::File& target, const AudioFiles::OutputFormat& format,
                                         double sampleRate, int numChannels)
{
    auto output = std::make_unique<AudioOutput> (target, format, sampleRate, numChannels);
    juce::String error;

    if (! output->open (error))
        fail (error);

    return output;
}

void writeWhole (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill)
{
    juce::String error;

    if (! writeFileAtomically (target, fill, error))
        fail (error);
}
} // namespace

// The job is kept by reference, so it must outlive this object.
RenderOutputs::RenderOutputs (const RenderJob& j, double sampleRate, int numChannels, juce::int64 length) : job (j)
{
    if (job.createStemsDir && ! job.stemsDir.createDirectory())
        fail ("cannot create the stems folder " + job.stemsDir.getFullPathName());

    // Only a folder made here is registered, so one that already existed is never up for removal.
    // This comes before the files are opened, so that a failed open takes the new folder away too.
    if (job.createStemsDir)
        createdFolder.emplace (job.stemsDir);

    if (job.output != juce::File())
        output = openOutput (job.output, job.outputFormat, sampleRate, numChannels);

    if (job.stemsDir != juce::File())
        openStems (sampleRate, numChannels);

    if (job.plot != juce::File())
        plot = std::make_unique<WaveformPlot> (job.plotWidth, job.plotHeight, length, sampleRate);
}

void RenderOutputs::openStems (double sampleRate, int numChannels)
{
    // The order is fixed: write() sends the mix to index 0, Pops to 1 and Ghosts to 2.
    const char* names[] = { "mix.wav", "pops.wav", "ghosts.wav" };

    for (size_t i = 0; i < stems.size(); ++i)
        stems[i] = openOutput (job.stemsDir.getChildFile (names[i]), job.stemFormat, sampleRate, numChannels);
}

void RenderOutputs::write (const juce::AudioBuffer<float>& input, const StemChain& processors, int numSamples)
{
    if (output != nullptr && ! output->write (processors.getMix(), numSamples))
        fail ("cannot write " + job.output.getFullPathName());

    // The first stem speaks for all three, as openStems() either opens the whole set or fails.
    if (stems[0] != nullptr
        && (! stems[0]->write (processors.getMix(), numSamples) || ! stems[1]->write (processors.getPops(), numSamples)
            || ! stems[2]->write (processors.getGhosts(), numSamples)))
        fail ("cannot write the stems in " + job.stemsDir.getFullPathName());

    if (plot != nullptr)
        plot->add (input, processors.getPops(), processors.getGhosts(), numSamples);
}

void RenderOutputs::commit()
{
    juce::String error;

    if (output != nullptr && ! output->commit (error))
        fail (error);

    for (auto& stem : stems)
        if (stem != nullptr && ! stem->commit (error))
            fail (error);

    // Last on purpose: a failed commit above skips keep(), and the folder stays marked as
    // temporary.
    if (createdFolder.has_value())
        createdFolder->keep();
}

void writePreset (const juce::File& target, const juce::MemoryBlock& state)
{
    // A .vstpreset file is what VST 3 hosts load; any other name gets the
    // state chunk itself, as VST 2 hosts and the renderer read it.
    const auto bytes = target.hasFileExtension ("vstpreset") ? Vst3PresetFile::write (state) : state;
    writeWhole (target,
                [&bytes] (juce::OutputStream& out)
                {
        return out.write (bytes.getData(), bytes.getSize());
    });
}

void writePlot (const juce::File& target, const juce::Image& image)
{
    writeWhole (target,
                [&image] (juce::OutputStream& out)
                {
        return juce::PNGImageFormat().writeImageToStream (image, out);
    });
}

void writeText (const juce::File& target, const juce::String& text)
{
    writeWhole (target,
                [&text] (juce::OutputStream& out)
                {
        return out.writeText (text, false, false, "\n");
    });
}
} // namespace Render
