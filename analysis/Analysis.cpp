/*
 * Feeds a signal block by block through the band filters, the gate key and the onset detector,
 * then splits the notes found by level. LevelAnalyser::process must see the blocks in order before
 * finish() builds the result, from which chooseThreshold takes a threshold or a refusal.
 * GateVerdicts measures the same hits in the rendered stems, and the misclassification functions
 * compare its verdicts with the level groups by hit index.
 */
#include "Analysis.h"

namespace Analysis
{
ThresholdChoice chooseThreshold (const LevelAnalysis& analysis, bool autoThreshold, const juce::String& fileName)
{
    const auto& split = analysis.split;

    if (split.thresholdDb.has_value())
        return { (float) *split.thresholdDb, {} };

    if (autoThreshold)
        return { std::nullopt, "--threshold auto: no threshold suggested for " + fileName + ": " + split.reason };

    return {};
}

LevelAnalyser::LevelAnalyser (double sampleRate, int numChannels, bool hq, float trimDb, int blockSize)
    : detector (sampleRate), keyBlock ((size_t) blockSize), upperBlock ((size_t) blockSize),
      bodyBlock ((size_t) blockSize)
{
    analysis.sampleRate = sampleRate;
    analysis.numChannels = numChannels;
    analysis.trimDb = trimDb;
    analysis.hq = hq;
    key.prepare (sampleRate, hq, trimDb, numChannels, blockSize);
    bands.prepare (sampleRate, trimDb, numChannels);
}

void LevelAnalyser::process (const juce::AudioBuffer<float>& block, int numSamples)
{
    bands.process (block, numSamples, upperBlock.data(), bodyBlock.data());
    key.process (block, numSamples, keyBlock.data());
    detector.process (keyBlock.data(), upperBlock.data(), bodyBlock.data(), numSamples);
    position += numSamples;
}

LevelAnalysis LevelAnalyser::finish()
{
    analysis.length = position;
    // The detector may still drop notes here, so the hits are copied after it, and the split,
    // which reads those copied hits, comes last.
    detector.finish();
    analysis.hits = detector.getHits();
    analysis.split = splitLevels (noteLevels (analysis));
    return analysis;
}

std::vector<NoteLevel> noteLevels (const LevelAnalysis& analysis)
{
    std::vector<NoteLevel> notes;
    notes.reserve (analysis.hits.size());

    for (const auto& hit : analysis.hits)
        notes.push_back (
            { (double) hit.start / analysis.sampleRate, hit.ownDb(), hit.peakDb(), hit.tailDb(), hit.underTail });

    return notes;
}

// Keeps a reference, so the hit list must outlive this object and keep its size: the peaks are
// indexed alongside it.
GateVerdicts::GateVerdicts (const std::vector<Hit>& h)
    : hits (h), popsPeak (h.size(), 0.0f), ghostsPeak (h.size(), 0.0f)
{
}

void GateVerdicts::add (const juce::AudioBuffer<float>& pops, const juce::AudioBuffer<float>& ghosts, int numSamples)
{
    const auto blockEnd = position + numSamples;

    // Hits are in time order and their windows do not overlap.
    while (first < hits.size() && hits[first].end <= position)
        ++first;

    for (auto h = first; h < hits.size() && hits[h].start < blockEnd; ++h)
    {
        // The window in block coordinates: with position 1000, 512 samples and a hit over 1400 to
        // 1600, this block covers 400 to 512 and the next 0 to 88.
        const auto from = (int) (juce::jmax (hits[h].start, position) - position);
        const auto to = (int) (juce::jmin (hits[h].end, blockEnd) - position);

        // A hit with nothing measured keeps two zero peaks, which isPop's strict comparison reads
        // as a Ghost.
        if (to <= from)
            continue;

        for (int channel = 0; channel < pops.getNumChannels(); ++channel)
        {
            popsPeak[h] = juce::jmax (popsPeak[h], pops.getMagnitude (channel, from, to - from));
            ghostsPeak[h] = juce::jmax (ghostsPeak[h], ghosts.getMagnitude (channel, from, to - from));
        }
    }

    position = blockEnd;
}

bool isMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts, size_t hit)
{
    // Without a clear split this is false for every hit, so a count of 0 does not by itself prove
    // agreement.
    return analysis.split.clear && analysis.split.isLoud (analysis.hits[hit].ownDb()) != verdicts.isPop (hit);
}

int countMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts)
{
    int count = 0;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        count += isMisclassified (analysis, verdicts, i) ? 1 : 0;

    return count;
}
} // namespace Analysis
