/*
 * Measures how loud each hit in an audio file is, splits the hits into loud ones and ghost notes
 * by level, and compares that split with what a gate did with them. analyseLevels fills a
 * LevelAnalysis in one pass over the file. GateVerdicts is then built on its hits and fed the
 * gate's two outputs block by block. The plot marks, the text report and the JSON read both
 * results, so they come last. Entry i in the verdicts belongs to hit i in the analysis, so the hit
 * list must keep its order and size once the verdicts exist.
 */
#include "Analysis.h"

#include "Progress.h"

#include <cmath>

namespace Render
{
// Fills analysis front to back: file facts first, then the hits, then the split of their levels.
// On false, error holds the reason and analysis has its file facts but neither new hits nor a new
// split, so a caller must not report from it.
bool analyseLevels (juce::AudioFormatReader& reader, int blockSize, bool hq, float trimDb, bool showProgress,
                    LevelAnalysis& analysis, juce::String& error)
{
    analysis.sampleRate = reader.sampleRate;
    analysis.length = reader.lengthInSamples;
    analysis.numChannels = (int) reader.numChannels;
    analysis.trimDb = trimDb;
    analysis.hq = hq;

    GateKey key;
    // The key is prepared for blockSize, the largest block passed below; its buffers are sized
    // from it.
    key.prepare (reader.sampleRate, hq, trimDb, analysis.numChannels, blockSize);
    OnsetDetector detector (reader.sampleRate);
    juce::AudioBuffer<float> input (analysis.numChannels, blockSize);
    std::vector<float> keyBlock ((size_t) blockSize);
    ProgressBar progress (showProgress, "analysing");

    for (juce::int64 position = 0; position < analysis.length; position += blockSize)
    {
        // The last block is usually short: with 1000 samples and blocks of 512, the second pass
        // starts at 512 and takes 488. The detector gets only those, so stale samples at the end
        // of the buffers are not measured.
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, analysis.length - position);

        if (! reader.read (&input, 0, numSamples, position, true, true))
        {
            error = "input is corrupt: reading failed at sample " + juce::String (position);
            return false;
        }

        // The key folds all channels into one value per sample, so the detector sees a single
        // signal whatever the channel count. Both keep state between blocks and need them in file
        // order without gaps.
        key.process (input, numSamples, keyBlock.data());
        detector.process (keyBlock.data(), numSamples);
        progress.update (position + numSamples, analysis.length);
    }

    // finish has to run before the hits are copied: it trims a last window that would reach past
    // the end of the file.
    detector.finish();
    analysis.hits = detector.getHits();

    std::vector<double> levels;
    levels.reserve (analysis.hits.size());

    for (const auto& hit : analysis.hits)
        levels.push_back (hit.peakDb());

    // Only the levels go into the split, not the times, so the list can be given away here.
    analysis.split = splitLevels (std::move (levels));
    return true;
}

// Both peak lists start at zero with one entry per hit; add only ever raises them.
GateVerdicts::GateVerdicts (const std::vector<Hit>& h)
    : hits (h), popsPeak (h.size(), 0.0f), ghostsPeak (h.size(), 0.0f)
{
}

// Takes the next stretch of both gate outputs and raises the peaks of the hits it touches. Calls
// must follow each other in time order from the start, since position is advanced by numSamples
// and not passed in.
void GateVerdicts::add (const juce::AudioBuffer<float>& pops, const juce::AudioBuffer<float>& ghosts, int numSamples)
{
    const auto blockEnd = position + numSamples;

    // Hits are in time order and their windows do not overlap.
    while (first < hits.size() && hits[first].end <= position)
        ++first;

    // Starts at the first hit not yet finished and stops at the first one beyond this block. A hit
    // that crosses a block border is met again in the next call, and jmax joins the two parts.
    for (auto h = first; h < hits.size() && hits[h].start < blockEnd; ++h)
    {
        // The window is clipped to this block and made relative to it. For a block of 512 at
        // position 1000, a hit from 1400 to 2600 gives 400 to 512 here and 0 to 512 in the next
        // block.
        const auto from = (int) (juce::jmax (hits[h].start, position) - position);
        const auto to = (int) (juce::jmin (hits[h].end, blockEnd) - position);

        if (to <= from)
            continue;

        // The channel count of pops serves both buffers, so ghosts needs at least as many
        // channels.
        for (int channel = 0; channel < pops.getNumChannels(); ++channel)
        {
            popsPeak[h] = juce::jmax (popsPeak[h], pops.getMagnitude (channel, from, to - from));
            ghostsPeak[h] = juce::jmax (ghostsPeak[h], ghosts.getMagnitude (channel, from, to - from));
        }
    }

    position = blockEnd;
}

namespace
{
const char* groupName (const LevelAnalysis& analysis, const Hit& hit)
{
    if (! analysis.split.thresholdDb.has_value())
        return "-";

    return analysis.split.isLoud (hit.peakDb()) ? "hit" : "ghost";
}

// True when the level group and the gate disagree: a loud hit that is no Pop, or a ghost note that
// is one. Without a suggested threshold there are no groups, so nothing counts as misclassified.
bool misclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts, size_t i)
{
    return analysis.split.thresholdDb.has_value() && analysis.split.isLoud (analysis.hits[i].peakDb()) != verdicts.isPop (i);
}

juce::String fixed (double value, int width, int decimals)
{
    return juce::String (value, decimals).paddedLeft (' ', width);
}

// The level histogram: bins of 1, 2, 3, 5 or 10 dB, whichever gives at most
// 24 rows, loudest first, with the threshold's place marked.
juce::String histogramText (const LevelAnalysis& analysis, float thresholdDb)
{
    const auto& all = analysis.split.all;
    double width = 1.0;

    for (auto w : { 1.0, 2.0, 3.0, 5.0, 10.0 })
    {
        width = w;

        // Levels from -41.7 to -3.2 dB span bins -42 to -4 at 1 dB, a difference of 38, which is
        // too many. At 2 dB they span -21 to -2, a difference of 19, so the loop stops with 20
        // rows. If no width fits, 10 dB stays.
        if ((std::floor (all.highestDb / w) - std::floor (all.lowestDb / w)) < 24.0)
            break;
    }

    // floor, not a cast, so that negative levels round down: -3.2 dB belongs to the bin from -4 to
    // -3.
    const auto top = (int) std::floor (all.highestDb / width), bottom = (int) std::floor (all.lowestDb / width);
    std::vector<int> counts ((size_t) (top - bottom + 1), 0);

    // The index stays in range only because split.all spans the levels of these same hits.
    for (const auto& hit : analysis.hits)
        ++counts[(size_t) ((int) std::floor (hit.peakDb() / width) - bottom)];

    const auto most = *std::max_element (counts.begin(), counts.end());
    juce::String text;
    text << "level histogram (peak dBFS, " << juce::String (width, 0) << " dB bins):\n";
    bool thresholdShown = false;

    for (int bin = top; bin >= bottom; --bin)
    {
        const auto from = bin * width;

        // Rows run downwards, so the first row whose lower edge is not above the threshold gets
        // the mark over it. With 2 dB bins, -21 dB is marked between the rows starting at -20 and
        // -22.
        if (! thresholdShown && (double) thresholdDb >= from)
        {
            text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";
            thresholdShown = true;
        }

        const auto count = counts[(size_t) (bin - bottom)];
        // The fullest bin gets 40 signs and the others their share, rounded down: 3 of 7 gives 17.
        // A bin with a single hit among many would round to 0, so it gets at least one sign.
        const auto bar = count > 0 ? juce::jmax (1, count * 40 / most) : 0;
        text << "  " << fixed (from, 6, 0) << " to " << fixed (from + width, 4, 0) << " | "
             << juce::String::repeatedString ("#", bar) << (count > 0 ? " " + juce::String (count) : juce::String()) << "\n";
    }

    // The threshold lies below the quietest row, so its mark goes under the table.
    if (! thresholdShown)
        text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";

    return text;
}

juce::String populationText (const Population& p)
{
    return juce::String (p.count) + (p.count == 1 ? " hit, " : " hits, ") + juce::String (p.lowestDb, 1) + " to "
         + juce::String (p.highestDb, 1) + " dBFS, median " + juce::String (p.medianDb, 1) + " dBFS";
}

juce::var populationJson (const Population& p)
{
    // DynamicObject is reference counted; the returned var keeps it alive, so nothing here deletes
    // it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("count", p.count);
    object->setProperty ("lowestDb", p.lowestDb);
    object->setProperty ("highestDb", p.highestDb);
    object->setProperty ("medianDb", p.medianDb);
    return juce::var (object);
}

double rounded (double value, double step)
{
    // Rounds to the nearest multiple of step: -12.3456 with step 0.01 becomes -12.35.
    return std::round (value / step) * step;
}
} // namespace

std::vector<WaveformPlot::HitMark> plotMarks (const LevelAnalysis& analysis, const GateVerdicts& verdicts)
{
    std::vector<WaveformPlot::HitMark> marks;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        marks.push_back ({ analysis.hits[i].start, (float) analysis.hits[i].peakDb(), verdicts.isPop (i),
                           misclassified (analysis, verdicts, i) });

    return marks;
}

int countMisclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts)
{
    int count = 0;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        count += misclassified (analysis, verdicts, i) ? 1 : 0;

    return count;
}

// gateThresholdDb is the level the gate check is reported at and may differ from the suggested
// split.thresholdDb. The groups follow the suggestion and the verdicts follow the gate, which is
// why the two can disagree.
juce::String analysisReport (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                             float gateThresholdDb)
{
    const auto& split = analysis.split;
    juce::String text;
    text << fileName << ": " << juce::String ((double) analysis.length / analysis.sampleRate, 2) << " s, "
         << analysis.numChannels << " ch, " << juce::String (analysis.sampleRate, 0) << " Hz; key: largest magnitude across channels"
         << (analysis.trimDb != 0.0f ? " after trim " + juce::String (analysis.trimDb, 1) + " dB" : juce::String())
         << (analysis.hq ? ", 4x oversampled (HQ on)" : ", HQ off") << "\n";

    // Leaves before the histogram and the level ranges, which need at least one hit.
    if (analysis.hits.empty())
    {
        text << "no hits found: nothing jumps 6 dB above the level before it (and above "
             << juce::String (OnsetDetector::floorDb, 0) << " dBFS) and dies away like a hit\n"
             << "no threshold suggested: " << split.reason << "\n";
        return text;
    }

    text << "hits found: " << (int) analysis.hits.size() << "\n"
         << "    time s  peak dBFS  group  gate\n";

    for (size_t i = 0; i < analysis.hits.size(); ++i)
    {
        const auto& hit = analysis.hits[i];
        text << fixed ((double) hit.start / analysis.sampleRate, 10, 3) << fixed (hit.peakDb(), 11, 1) << "  "
             << juce::String (groupName (analysis, hit)).paddedRight (' ', 5) << "  " << (verdicts.isPop (i) ? "Pop" : "Ghost")
             << (misclassified (analysis, verdicts, i) ? "  <- misclassified" : "") << "\n";
    }

    text << histogramText (analysis, gateThresholdDb);

    if (split.thresholdDb.has_value())
    {
        // With the loudest ghost note at -30, the quietest hit at -14 and a suggestion of -22 dB,
        // the last line shows a margin of 8.0 dB on either side.
        text << "ghost notes: " << populationText (split.ghosts) << "\n"
             << "hits:        " << populationText (split.hits) << "\n"
             << "gap:         " << juce::String (split.gapDb, 1) << " dB, from " << juce::String (split.ghosts.highestDb, 1)
             << " to " << juce::String (split.hits.lowestDb, 1) << " dBFS\n"
             << "suggested threshold: " << juce::String (*split.thresholdDb, 1) << " dB ("
             << juce::String (*split.thresholdDb - split.ghosts.highestDb, 1) << " dB above the loudest ghost note, "
             << juce::String (split.hits.lowestDb - *split.thresholdDb, 1) << " dB below the quietest hit)\n";
    }
    else
    {
        text << "all hits:    " << populationText (split.all) << "\n"
             << "no threshold suggested: " << split.reason << "\n";
    }

    int pops = 0;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        pops += verdicts.isPop (i) ? 1 : 0;

    // Each hit is either a Pop or a Ghost, so the ghosts are the remainder.
    text << "gate check at " << juce::String (gateThresholdDb, 1) << " dB: " << pops << " Pops, "
         << (int) analysis.hits.size() - pops << " Ghosts";

    if (split.thresholdDb.has_value())
    {
        const auto wrong = countMisclassified (analysis, verdicts);
        text << (wrong == 0 ? juce::String (", every hit as its level group") : ", " + juce::String (wrong) + " misclassified");
    }

    return text << "\n";
}

// Carries the same findings as the text report, but an empty hit list still gives a full object
// with an empty array.
juce::String analysisJson (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                           float gateThresholdDb)
{
    const auto& split = analysis.split;
    auto* root = new juce::DynamicObject();
    root->setProperty ("file", fileName);
    root->setProperty ("sampleRate", analysis.sampleRate);
    root->setProperty ("channels", analysis.numChannels);
    root->setProperty ("seconds", (double) analysis.length / analysis.sampleRate);
    root->setProperty ("trimDb", analysis.trimDb);
    root->setProperty ("hq", analysis.hq);

    juce::Array<juce::var> hits;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
    {
        const auto& hit = analysis.hits[i];
        auto* h = new juce::DynamicObject();
        // Steps of 10 microseconds: sample 1000 at 48000 Hz is written as 0.02083. The exact place
        // is in "sample".
        h->setProperty ("time", rounded ((double) hit.start / analysis.sampleRate, 1.0e-5));
        h->setProperty ("sample", hit.start);
        h->setProperty ("peakDb", rounded (hit.peakDb(), 0.01));
        // An empty var is written as null, so a reader can tell a missing group from a named one.
        h->setProperty ("group", split.thresholdDb.has_value() ? juce::var (groupName (analysis, hit)) : juce::var());
        h->setProperty ("gate", verdicts.isPop (i) ? "pop" : "ghost");
        h->setProperty ("misclassified", misclassified (analysis, verdicts, i));
        hits.add (juce::var (h));
    }

    root->setProperty ("hits", hits);

    // suggestedThresholdDb and reason are present in both cases, one of them null; the two
    // populations and the gap appear only with a split.
    if (split.thresholdDb.has_value())
    {
        root->setProperty ("ghostNotes", populationJson (split.ghosts));
        root->setProperty ("loudHits", populationJson (split.hits));
        root->setProperty ("gapDb", rounded (split.gapDb, 0.01));
        root->setProperty ("suggestedThresholdDb", *split.thresholdDb);
        root->setProperty ("reason", juce::var());
    }
    else
    {
        root->setProperty ("suggestedThresholdDb", juce::var());
        root->setProperty ("reason", split.reason);
    }

    root->setProperty ("gateThresholdDb", rounded (gateThresholdDb, 0.01));
    root->setProperty ("misclassified", countMisclassified (analysis, verdicts));
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace Render
