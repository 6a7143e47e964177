#pragma once

#include "HitDetector.h"
#include "LevelSplit.h"
#include "io/AudioInput.h"
#include "plot/Plot.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace Render
{
/** The notes of a file, their levels (as the gate sees them and their own),
    and the split. */
struct LevelAnalysis
{
    std::vector<Hit> hits;
    LevelSplit split;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int numChannels = 0;
    float trimDb = 0.0f;
    bool hq = true;
};

/** Reads the whole file from its current position, block by block
    (blockSize samples, as the render will hand them to the processor),
    computes the gate's key with the given HQ and trim settings, finds the
    hits and splits their levels. The length is what was read. Memory stays
    bounded by the block size and the list of hits. */
bool analyseLevels (AudioInput& input, int blockSize, bool hq, float trimDb, bool showProgress,
                    LevelAnalysis& analysis, juce::String& error);

/** The notes' times and levels, as the split takes them. */
std::vector<NoteLevel> noteLevels (const LevelAnalysis& analysis);

/** How the real gate treated each hit, judged from the Pops and Ghosts stems
    of a render: a hit is a Pop when, within its window, the part the gate let
    through peaks higher than the part it removed (the gate opened for it),
    and a Ghost otherwise. */
class GateVerdicts
{
public:
    explicit GateVerdicts (const std::vector<Hit>& hits);

    /** The next block of both stems, in file order. */
    void add (const juce::AudioBuffer<float>& pops, const juce::AudioBuffer<float>& ghosts, int numSamples);

    bool isPop (size_t hit) const { return popsPeak[hit] > ghostsPeak[hit]; }

private:
    const std::vector<Hit>& hits;
    std::vector<float> popsPeak, ghostsPeak;
    juce::int64 position = 0;
    size_t first = 0;
};

/** The hits as plot marks: Pop or Ghost as the gate decided, and whether
    that disagrees with the hit's side of the split. */
std::vector<WaveformPlot::HitMark> plotMarks (const LevelAnalysis& analysis, const GateVerdicts& verdicts);

/** Whether the gate put the hit on the other side than its level group
    says (only with a clear split). */
bool isMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts, size_t hit);

/** Hits the gate put on the other side than their level group says. */
int countMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts);
} // namespace Render
