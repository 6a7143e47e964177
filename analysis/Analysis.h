#pragma once

#include "HitDetector.h"
#include "LevelSplit.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Analysis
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

/** Finds the notes of a signal and splits their levels, given the signal
    block by block from its start (as the render will hand it to the
    processor: the same HQ and trim settings), and nothing else: no file, no
    plot. Memory stays bounded by the block size and the list of notes. */
class LevelAnalyser
{
public:
    LevelAnalyser (double sampleRate, int numChannels, bool hq, float trimDb, int blockSize);

    /** The next block: numSamples (at most the block size) of every channel. */
    void process (const juce::AudioBuffer<float>& block, int numSamples);

    /** The frames given so far. */
    juce::int64 getPosition() const noexcept { return position; }

    /** After the last block: the notes, their levels and the split. */
    LevelAnalysis finish();

private:
    LevelAnalysis analysis;
    GateKey key;
    OnsetBands bands;
    OnsetDetector detector;
    std::vector<float> keyBlock, upperBlock, bodyBlock;
    juce::int64 position = 0;
};

/** The threshold a render takes after the level analysis: the suggested one,
    or none (the render keeps its own). With autoThreshold (--threshold auto
    on the renderer's command line) and no suggestion the render is refused,
    and `refusal` says why. */
struct ThresholdChoice
{
    std::optional<float> thresholdDb;
    juce::String refusal;
};

ThresholdChoice chooseThreshold (const LevelAnalysis& analysis, bool autoThreshold, const juce::String& fileName);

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

/** Whether the gate put the hit on the other side than its level group
    says (only with a clear split). */
bool isMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts, size_t hit);

/** Hits the gate put on the other side than their level group says. */
int countMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts);
} // namespace Analysis
