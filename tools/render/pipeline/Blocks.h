#pragma once

#include "Outputs.h"
#include "Plan.h"

namespace Render
{
/** What a render did: the file's shape, what was read of it, its levels,
    the settings the processor ran with and the gate's verdict on each hit
    the analysis found. */
struct RenderResult
{
    explicit RenderResult (const std::vector<Analysis::Hit>& hits) : verdicts (hits) {}

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 frames = 0;        // rendered: what the file held
    juce::int64 claimedFrames = 0; // what its header claims
    bool endsEarly = false;        // it held fewer
    double inputPeak = 0.0, outputPeak = 0.0, popsEnergy = 0.0, ghostsEnergy = 0.0;
    double elapsedSeconds = 0.0;
    float thresholdDb = 0.0f, releaseMs = 0.0f, trimDb = 0.0f; // as the processor ran
    juce::MemoryBlock state;                                   // the processor's state, when the job saves it
    Analysis::GateVerdicts verdicts;

    /** Adds a block's peaks and the stems' energy. */
    void measure (const juce::AudioBuffer<float>& input, const StemChain& processors, int numSamples);
};

/** Runs the input through the processors block by block, as a host would
    hand them over, into the outputs; when the job analyses, the gate's
    verdict on each hit is read from the stems. A Failure says why a block
    could not be read or written, or that the file holds no audio at all. */
RenderResult runBlocks (const RenderJob& job, const RenderPlan& plan, AudioFiles::AudioInput& input,
                        StemChain& processors, RenderOutputs& outputs);
} // namespace Render
