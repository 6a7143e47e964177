#pragma once

#include "Streams.h"
#include "analysis/Analysis.h"
#include "audiofiles/AudioInput.h"
#include "audiofiles/SampleWriter.h"
#include "StemChain.h"
#include "state/ParameterState.h"

#include <array>
#include <memory>
#include <optional>

namespace Web
{
/** The nine parameters as a host leaves them after setting each to these
    values (in their own units, in the table's order). */
ParameterState parametersSetTo (const Parameters::Values& plain);

/** An input file, opened and checked as the renderer opens it. */
struct InputFile
{
    juce::String name;
    std::unique_ptr<AudioFiles::AudioInput> input;

    /** The file behind a source; nothing and the renderer's one line in
        error ("input NAME ...") when the renderer would refuse it. */
    static std::unique_ptr<InputFile> open (int source, const juce::String& name, juce::String& error);
};

/** One pass or two over an input, as `quillanthorpe-render` makes them: with
    `analyse` (--analyse) or `autoThreshold` (--threshold auto) the level
    analysis first (the threshold then becomes the suggested one), then,
    when there is an output to write or the gate to check, the render with
    the stems, block by block. The work is done a step at a time, so that
    the caller can report progress and stop between steps. */
class Job
{
public:
    enum Flags
    {
        analyse = 1,
        autoThreshold = 2
    };
    enum Which
    {
        mix = 0,
        pops = 1,
        ghosts = 2
    };

    Job (InputFile& file, const ParameterState& parameters, int blockSize, int flags);
    ~Job();

    /** Writes the mix or a stem into a sink, in the format its file name
        asks for (.wav, .aif, .aiff, .flac; 32-bit float with asFloat). */
    void addOutput (Which which, int sink, const juce::String& fileName, bool asFloat);

    /** Keeps, for the page's waveforms, the smallest and the largest sample
        (over all channels) of every bucketFrames frames of the input, the
        Pops and the Ghosts as the job renders (which it then always does). */
    void keepOverview (int bucketFrames);

    /** 0: the input, 1: the Pops, 2: the Ghosts; the minima or the maxima. */
    const std::vector<float>& getOverview (int which, bool maxima) const
    {
        return overview[(size_t) (2 * which + (maxima ? 1 : 0))];
    }

    /** Does up to maxFrames frames of the work. Returns the share of the
        work done (1 when all is done), or -1 with the error set. */
    double step (int maxFrames);

    const juce::String& getError() const noexcept { return error; }
    const Analysis::LevelAnalysis& getAnalysis() const noexcept { return analysis; }

    /** After an analysing job: the renderer's report as JSON, and as the text
        it prints. */
    juce::String reportJson() const;
    juce::String reportText() const;

    /** After the analysis: the threshold the render runs with (dB). */
    float getThresholdDb() const noexcept { return parameters.get (Parameters::Index::gateThr); }

private:
    struct Output;

    bool rendersAudio() const noexcept;
    void addToOverview (const juce::AudioBuffer<float>& input, int numSamples);
    // The next block of the input into block: its frames, 0 at the end, or
    // -1 when the file cannot be read (the job has then failed).
    int readBlock();
    bool runAnalysis (int maxFrames);
    bool startRender();
    bool runRender (int maxFrames);
    bool finishRender();
    bool fail (const juce::String& message);

    InputFile& file;
    ParameterState parameters;
    int blockSize, flags;
    juce::AudioBuffer<float> block;
    std::unique_ptr<Analysis::LevelAnalyser> analyser;
    Analysis::LevelAnalysis analysis;
    std::unique_ptr<StemChain> processors;
    std::unique_ptr<Analysis::GateVerdicts> verdicts;
    std::vector<std::unique_ptr<Output>> outputs;
    enum class Phase
    {
        analysing,
        rendering,
        done,
        failed
    } phase = Phase::analysing;
    bool analysisPass = false;
    int bucketFrames = 0;
    std::array<std::vector<float>, 6> overview; // input, Pops, Ghosts: minima and maxima
    juce::int64 rendered = 0;
    juce::int64 done = 0;
    juce::String error;
};
} // namespace Web
