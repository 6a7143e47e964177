/*
 * Finds the notes in an audio file with their levels and split, records how a gate treated each
 * one, and turns both into a text report, JSON and plot marks. analyseLevels has to run first,
 * because a GateVerdicts is built over the list of hits it fills. The Pops and Ghosts stems of a
 * render then go through GateVerdicts::add block by block. Only after the last block do the
 * functions that take verdicts give final answers. A hit's index is the link between all parts:
 * the hits, the notes made from them, the verdicts and the split's indices share one numbering.
 */
#include "Analysis.h"

#include "cli/Progress.h"

#include <algorithm>
#include <cmath>

namespace Render
{
// On a read error this returns false with the format fields of analysis already set but its
// length, hits and split untouched, so the caller should use the result only after true.
bool analyseLevels (AudioInput& input, int blockSize, bool hq, float trimDb, bool showProgress,
                    LevelAnalysis& analysis, juce::String& error)
{
    analysis.sampleRate = input.getSampleRate();
    analysis.numChannels = input.getNumChannels();
    analysis.trimDb = trimDb;
    analysis.hq = hq;

    GateKey key;
    key.prepare (analysis.sampleRate, hq, trimDb, analysis.numChannels, blockSize);
    OnsetBands bands;
    bands.prepare (analysis.sampleRate, trimDb, analysis.numChannels);
    OnsetDetector detector (analysis.sampleRate);
    // All buffers are allocated once at the full block size and reused. A shorter last block fills
    // only their first numSamples values, which is why that count goes along with each call below.
    juce::AudioBuffer<float> block (analysis.numChannels, blockSize);
    std::vector<float> keyBlock ((size_t) blockSize), upperBlock ((size_t) blockSize), bodyBlock ((size_t) blockSize);
    ProgressBar progress (showProgress, "analysing");

    for (;;)
    {
        // A negative count is a failure described in error, zero is the normal end of the file,
        // and a positive count may be smaller than blockSize.
        const auto numSamples = input.read (block, blockSize, error);

        if (numSamples < 0)
            return false;

        if (numSamples == 0)
            break;

        bands.process (block, numSamples, upperBlock.data(), bodyBlock.data());
        key.process (block, numSamples, keyBlock.data());
        // The three arrays describe the same samples, so both computations must have run on this
        // block before the detector sees it.
        detector.process (keyBlock.data(), upperBlock.data(), bodyBlock.data(), numSamples);
        progress.update (input.getPosition(), input.getLength());
    }

    // The length comes from the position reached, not from getLength(), so a file that ends before
    // its header says is reported with the duration it really had.
    analysis.length = input.getPosition();
    // A hit can still be open when the file ends. finish() closes it, so it has to come before the
    // list is copied.
    detector.finish();
    analysis.hits = detector.getHits();
    // noteLevels reads the hits and the sample rate out of analysis, so both must be stored before
    // this call.
    analysis.split = splitLevels (noteLevels (analysis));
    return true;
}

// Gives one note per hit in the same order, with the start converted from samples to seconds.
// Callers depend on that order: they use an index returned by tailOwner for the notes directly on
// analysis.hits.
std::vector<NoteLevel> noteLevels (const LevelAnalysis& analysis)
{
    std::vector<NoteLevel> notes;
    notes.reserve (analysis.hits.size());

    for (const auto& hit : analysis.hits)
        notes.push_back ({ (double) hit.start / analysis.sampleRate, hit.ownDb(), hit.peakDb(), hit.tailDb(), hit.underTail });

    return notes;
}

// The hits are kept by reference while the two peak lists are sized once here. The vector must
// therefore outlive this object and keep its size and order.
GateVerdicts::GateVerdicts (const std::vector<Hit>& h)
    : hits (h), popsPeak (h.size(), 0.0f), ghostsPeak (h.size(), 0.0f)
{
}

// Raises each hit's peak in both stems by the part of its window inside this block, so a window
// may span several blocks. With position 512 and 512 samples, a hit from 1000 to 2100 is measured
// here over offsets 488 to 512, in the next block over 0 to 512, and in the one after over 0 to
// 52. Blocks must follow one another without gaps, since position is advanced only by their
// lengths.
void GateVerdicts::add (const juce::AudioBuffer<float>& pops, const juce::AudioBuffer<float>& ghosts, int numSamples)
{
    const auto blockEnd = position + numSamples;

    // Hits are in time order and their windows do not overlap.
    while (first < hits.size() && hits[first].end <= position)
        ++first;

    // The search starts at the first hit that has not ended yet, and first itself stays put, so a
    // hit reaching past this block is met again in the next one.
    for (auto h = first; h < hits.size() && hits[h].start < blockEnd; ++h)
    {
        const auto from = (int) (juce::jmax (hits[h].start, position) - position);
        const auto to = (int) (juce::jmin (hits[h].end, blockEnd) - position);

        // An empty window has no samples to measure, and its hit keeps both peaks at zero, which
        // isPop counts as a Ghost.
        if (to <= from)
            continue;

        // The loudest channel decides, as in the gate's key. The channel count is taken from the
        // Pops, so the Ghosts need at least as many channels.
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
const char* groupName (const LevelAnalysis& analysis, size_t i)
{
    if (! analysis.split.clear)
        return "-";

    return analysis.split.isLoud (analysis.hits[i].ownDb()) ? "hit" : "ghost";
}

// Compares the group given by the note's own level with what the gate did. A soft note on a loud
// tail can thus be a ghost by level and still pass as a Pop. Without a clear split there are no
// groups to disagree with, and the answer is false.
bool misclassified (const LevelAnalysis& analysis, const GateVerdicts& verdicts, size_t i)
{
    return analysis.split.clear && analysis.split.isLoud (analysis.hits[i].ownDb()) != verdicts.isPop (i);
}

bool conflicting (const LevelAnalysis& analysis, size_t i)
{
    const auto& c = analysis.split.conflicts;
    // The binary search needs the conflicts in ascending order of index.
    return std::binary_search (c.begin(), c.end(), (int) i);
}

juce::String fixed (double value, int width, int decimals)
{
    return juce::String (value, decimals).paddedLeft (' ', width);
}

juce::String seconds (const LevelAnalysis& analysis, juce::int64 sample)
{
    return juce::String ((double) sample / analysis.sampleRate, 3) + " s";
}

// The level histogram of the key peaks: bins of 1, 2, 3, 5 or 10 dB,
// whichever gives at most 24 rows, loudest first, with the threshold's place
// marked.
juce::String histogramText (const LevelAnalysis& analysis, float thresholdDb)
{
    // The start values lie far outside audio levels so that the first hit replaces both. There
    // must be at least one hit, or the range stays inverted and the bin count below turns
    // negative.
    double lowest = 400.0, highest = -400.0;

    for (const auto& hit : analysis.hits)
    {
        lowest = juce::jmin (lowest, hit.peakDb());
        highest = juce::jmax (highest, hit.peakDb());
    }

    double width = 1.0;

    for (auto w : { 1.0, 2.0, 3.0, 5.0, 10.0 })
    {
        width = w;

        // The difference of bin numbers is one less than the number of rows. Peaks from -62.3 to
        // -3.1 dB span 59 at 1 dB and 30 at 2 dB, but 19 at 3 dB, which gives 20 rows. If even 10
        // dB bins are too many, that width is used anyway.
        if ((std::floor (highest / w) - std::floor (lowest / w)) < 24.0)
            break;
    }

    // Levels are mostly negative, so the division is floored: a plain cast would round towards
    // zero and put -0.5 dB in the same bin as +0.5 dB.
    const auto top = (int) std::floor (highest / width), bottom = (int) std::floor (lowest / width);
    std::vector<int> counts ((size_t) (top - bottom + 1), 0);

    for (const auto& hit : analysis.hits)
        ++counts[(size_t) ((int) std::floor (hit.peakDb() / width) - bottom)];

    const auto most = *std::max_element (counts.begin(), counts.end());
    juce::String text;
    text << "level histogram (key peak dBFS, " << juce::String (width, 0) << " dB bins):\n";
    bool thresholdShown = false;

    for (int bin = top; bin >= bottom; --bin)
    {
        const auto from = bin * width;

        // Rows run downwards, so the first bin whose lower edge is not above the threshold gets
        // the marker over it. With 3 dB bins, a threshold of -22.5 dB is marked above the row from
        // -24 to -21.
        if (! thresholdShown && (double) thresholdDb >= from)
        {
            text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";
            thresholdShown = true;
        }

        const auto count = counts[(size_t) (bin - bottom)];
        // The fullest bin gets 40 signs and the others a share rounded down, but a bin with any
        // hit shows at least one. With 100 hits in the fullest bin, 25 hits give 10 signs, and 2
        // hits give 1 instead of 0.
        const auto bar = count > 0 ? juce::jmax (1, count * 40 / most) : 0;
        text << "  " << fixed (from, 6, 0) << " to " << fixed (from + width, 4, 0) << " | "
             << juce::String::repeatedString ("#", bar) << (count > 0 ? " " + juce::String (count) : juce::String()) << "\n";
    }

    // A threshold below the lowest bin matched no row, so its marker goes last.
    if (! thresholdShown)
        text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";

    return text;
}

juce::String populationText (const Population& p)
{
    return juce::String (p.count) + (p.count == 1 ? " note, " : " notes, ") + juce::String (p.lowestDb, 1) + " to "
         + juce::String (p.highestDb, 1) + " dBFS, median " + juce::String (p.medianDb, 1) + " dBFS";
}

juce::var populationJson (const Population& p)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("count", p.count);
    object->setProperty ("lowestDb", p.lowestDb);
    object->setProperty ("highestDb", p.highestDb);
    object->setProperty ("medianDb", p.medianDb);
    // The var takes shared ownership of the new object, so nothing has to delete it.
    return juce::var (object);
}

double rounded (double value, double step)
{
    return std::round (value / step) * step;
}

// One end of the window: the note's key peak and time, and the tail it rides.
juce::String windowEnd (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes, int i, const char* what)
{
    const auto& hit = analysis.hits[(size_t) i];
    juce::String text;
    text << juce::String (hit.peakDb(), 1) << " dBFS (" << what << " at " << seconds (analysis, hit.start);

    // A negative owner means the note does not ride on another one's tail, and the addition is
    // left out.
    if (const auto owner = tailOwner (notes, i); owner >= 0)
        text << ", on the tail of the note at " << seconds (analysis, analysis.hits[(size_t) owner].start);

    return text << ")";
}
} // namespace

// The marks carry the key peak, not the note's own level, because the key is what the gate
// compares with its threshold.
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

juce::String analysisReport (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                             float gateThresholdDb)
{
    const auto& split = analysis.split;
    const auto notes = noteLevels (analysis);
    juce::String text;
    text << fileName << ": " << juce::String ((double) analysis.length / analysis.sampleRate, 2) << " s, "
         << analysis.numChannels << " ch, " << juce::String (analysis.sampleRate, 0) << " Hz; key: largest magnitude across channels"
         << (analysis.trimDb != 0.0f ? " after trim " + juce::String (analysis.trimDb, 1) + " dB" : juce::String())
         << (analysis.hq ? ", 4x oversampled (HQ on)" : ", HQ off") << "\n";

    // Returning here also keeps histogramText from being called with an empty list, which it
    // cannot handle.
    if (analysis.hits.empty())
    {
        text << "no hits found: nothing jumps 6 dB above the level before it (and above "
             << juce::String (OnsetDetector::floorDb, 0) << " dBFS) and dies away like a hit\n"
             << "no threshold suggested: " << split.reason << "\n";
        return text;
    }

    int onTails = 0;

    for (int i = 0; i < (int) notes.size(); ++i)
        onTails += tailOwner (notes, i) >= 0 ? 1 : 0;

    text << "notes found: " << (int) analysis.hits.size();

    if (onTails > 0)
        text << ", " << onTails << " on the tail of an earlier note (key peak, tail included, 1 dB or more above the note's own level)";

    text << "\n    time s  key dBFS  own dBFS  group  gate\n";

    for (size_t i = 0; i < analysis.hits.size(); ++i)
    {
        const auto& hit = analysis.hits[i];
        juce::String row;
        // The three widths of 10 match the heading line above, so a change to one needs the same
        // change in the other.
        row << fixed ((double) hit.start / analysis.sampleRate, 10, 3) << fixed (hit.peakDb(), 10, 1) << fixed (hit.ownDb(), 10, 1)
            << "  " << juce::String (groupName (analysis, i)).paddedRight (' ', 5) << "  "
            << juce::String (verdicts.isPop (i) ? "Pop" : "Ghost").paddedRight (' ', 5);

        if (const auto owner = tailOwner (notes, (int) i); owner >= 0)
            row << "  on the tail of " << seconds (analysis, analysis.hits[(size_t) owner].start);

        row << (conflicting (analysis, i) ? "  <- conflict" : "") << (misclassified (analysis, verdicts, i) ? "  <- misclassified" : "");
        text << row.trimEnd() << "\n";
    }

    text << histogramText (analysis, gateThresholdDb);

    if (split.clear)
    {
        text << "ghost notes: " << populationText (split.ghosts) << " (own levels)\n"
             << "hits:        " << populationText (split.hits) << " (own levels)\n"
             << "gap:         " << juce::String (split.gapDb, 1) << " dB, from " << juce::String (split.ghosts.highestDb, 1)
             << " to " << juce::String (split.hits.lowestDb, 1) << " dBFS\n"
             << "key peaks:   ghost notes up to " << windowEnd (analysis, notes, split.loudestGhost, "ghost note")
             << ", hits from " << windowEnd (analysis, notes, split.quietestHit, "hit") << "\n";
    }
    else
    {
        text << "all notes:   " << populationText (split.all) << " (own levels)\n";
    }

    // This is tested apart from split.clear, so a report can show two groups and still give a
    // reason for having no threshold. For a window from -30 to -18 dB and a threshold of -24 dB,
    // it prints a 12.0 dB window with 6.0 dB on either side.
    if (split.thresholdDb.has_value())
        text << "suggested threshold: " << juce::String (*split.thresholdDb, 1) << " dB, in the "
             << juce::String (split.windowHighDb - split.windowLowDb, 1) << " dB window between those key peaks, low in it: "
             << juce::String (*split.thresholdDb - split.windowLowDb, 1) << " dB above the loudest ghost note's, "
             << juce::String (split.windowHighDb - *split.thresholdDb, 1) << " dB below the quietest hit's\n";
    else
        text << "no threshold suggested: " << split.reason << "\n";

    int pops = 0;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        pops += verdicts.isPop (i) ? 1 : 0;

    // These counts belong to the threshold passed in, which need not be the suggested one.
    text << "gate check at " << juce::String (gateThresholdDb, 1) << " dB: " << pops << " Pops, "
         << (int) analysis.hits.size() - pops << " Ghosts";

    if (split.clear)
    {
        const auto wrong = countMisclassified (analysis, verdicts);
        text << (wrong == 0 ? juce::String (", every hit as its level group") : ", " + juce::String (wrong) + " misclassified");
    }

    return text << "\n";
}

juce::String analysisJson (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                           float gateThresholdDb)
{
    const auto& split = analysis.split;
    const auto notes = noteLevels (analysis);
    auto* root = new juce::DynamicObject();
    root->setProperty ("file", fileName);
    root->setProperty ("sampleRate", analysis.sampleRate);
    root->setProperty ("channels", analysis.numChannels);
    root->setProperty ("seconds", (double) analysis.length / analysis.sampleRate);
    root->setProperty ("trimDb", analysis.trimDb);
    root->setProperty ("hq", analysis.hq);

    // Times are rounded to 10 microseconds: sample 12345 at 48 kHz becomes 0.25719 s. The exact
    // place is kept in each hit's "sample" value.
    const auto time = [&analysis] (int i) { return rounded ((double) analysis.hits[(size_t) i].start / analysis.sampleRate, 1.0e-5); };
    juce::Array<juce::var> hits;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
    {
        const auto& hit = analysis.hits[i];
        const auto owner = tailOwner (notes, (int) i);
        auto* h = new juce::DynamicObject();
        h->setProperty ("time", time ((int) i));
        h->setProperty ("sample", hit.start);
        h->setProperty ("peakDb", rounded (hit.peakDb(), 0.01));
        h->setProperty ("ownDb", rounded (hit.ownDb(), 0.01));
        h->setProperty ("tailDb", rounded (hit.tailDb(), 0.01));
        // Made by the same function as "time", so a reader can find the earlier note by looking
        // for an equal value. It is null for a note on no tail.
        h->setProperty ("tailOf", owner >= 0 ? juce::var (time (owner)) : juce::var());
        h->setProperty ("group", split.clear ? juce::var (groupName (analysis, i)) : juce::var());
        h->setProperty ("gate", verdicts.isPop (i) ? "pop" : "ghost");
        h->setProperty ("misclassified", misclassified (analysis, verdicts, i));
        h->setProperty ("conflict", conflicting (analysis, i));
        hits.add (juce::var (h));
    }

    root->setProperty ("hits", hits);

    // Without a clear split these keys are absent, not null, and the indices loudestGhost and
    // quietestHit are not used to look up hits.
    if (split.clear)
    {
        root->setProperty ("ghostNotes", populationJson (split.ghosts));
        root->setProperty ("loudHits", populationJson (split.hits));
        root->setProperty ("gapDb", rounded (split.gapDb, 0.01));

        auto* window = new juce::DynamicObject();
        window->setProperty ("lowDb", rounded (split.windowLowDb, 0.01));
        window->setProperty ("highDb", rounded (split.windowHighDb, 0.01));
        window->setProperty ("loudestGhost", time (split.loudestGhost));
        window->setProperty ("quietestHit", time (split.quietestHit));
        root->setProperty ("window", juce::var (window));

        juce::Array<juce::var> conflicts;

        for (auto i : split.conflicts)
            conflicts.add (time (i));

        root->setProperty ("conflicts", conflicts);
    }

    // Of the suggested threshold and the reason, one is null whenever the other is given.
    root->setProperty ("suggestedThresholdDb", split.thresholdDb.has_value() ? juce::var (*split.thresholdDb) : juce::var());
    root->setProperty ("reason", split.thresholdDb.has_value() ? juce::var() : juce::var (split.reason));
    root->setProperty ("gateThresholdDb", rounded (gateThresholdDb, 0.01));
    root->setProperty ("misclassified", countMisclassified (analysis, verdicts));
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace Render
