/*
 * Turns a finished level analysis and the gate's verdicts into a text report or a JSON one. Both
 * start from the notes that noteLevels derives from the analysis, and small helpers each return
 * one piece of text or one JSON value. A note's index is the thread through all of it: the same i
 * addresses the analysed hits, the note levels, the verdicts and the split's conflicts, so their
 * order must agree. Nothing here decides a group or a threshold; the split inside the analysis
 * already holds them, and much of the output depends on whether it is clear.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>

namespace Analysis
{
namespace
{
// The group by own level, which can differ from what the gate made of the note. The test for a
// clear split has to come first: isLoud is false for every note without one, so all of them would
// be called ghost notes.
const char* groupName (const LevelAnalysis& analysis, size_t i)
{
    if (! analysis.split.clear)
        return "-";

    return analysis.split.isLoud (analysis.hits[i].ownDb()) ? "hit" : "ghost";
}

// The binary search needs the conflicts in ascending order. They are in time order, and so are the
// notes, so their indices ascend too.
bool conflicting (const LevelAnalysis& analysis, size_t i)
{
    const auto& c = analysis.split.conflicts;
    return std::binary_search (c.begin(), c.end(), (int) i);
}

// Right-aligns a number in a column. The width is a minimum: a longer number is not cut but pushes
// the rest of its row to the right.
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
    // Start values outside any level expected here, so that the first hit replaces both. With no
    // hits they would stay crossed and give a negative number of bins; analysisReport returns
    // before calling this in that case.
    double lowest = 400.0, highest = -400.0;

    for (const auto& hit : analysis.hits)
    {
        lowest = juce::jmin (lowest, hit.peakDb());
        highest = juce::jmax (highest, hit.peakDb());
    }

    double width = 1.0;

    // Counts rows by bin number, not by range, as levels at the edges can touch one more bin. From
    // -50.5 to -3.2 dB, 2 dB bins run from -26 to -2, a difference of 24 and so 25 rows, one too
    // many; 3 dB bins run from -17 to -2, which makes 16 rows. The width is set before the test,
    // so 10 dB remains when no width passes.
    for (auto w : { 1.0, 2.0, 3.0, 5.0, 10.0 })
    {
        width = w;

        if ((std::floor (highest / w) - std::floor (lowest / w)) < 24.0)
            break;
    }

    const auto top = (int) std::floor (highest / width), bottom = (int) std::floor (lowest / width);
    std::vector<int> counts ((size_t) (top - bottom + 1), 0);

    // The same floor and width as for top and bottom, which keeps the index inside counts. A cast
    // alone would round negative levels towards zero and put them one bin too high.
    for (const auto& hit : analysis.hits)
        ++counts[(size_t) ((int) std::floor (hit.peakDb() / width) - bottom)];

    // At least 1, as every hit was counted in some bin, so it can divide the bar lengths below.
    const auto most = *std::max_element (counts.begin(), counts.end());
    juce::String text;
    text << "level histogram (key peak dBFS, " << juce::String (width, 0) << " dB bins):\n";
    bool thresholdShown = false;

    for (int bin = top; bin >= bottom; --bin)
    {
        const auto from = bin * width;

        // Rows run downwards, so the mark goes above the first bin that starts at or below the
        // threshold: with 3 dB bins, -17.5 dB is marked above the row from -18 to -15. The flag
        // keeps the lower rows, which pass the test as well, from repeating it.
        if (! thresholdShown && (double) thresholdDb >= from)
        {
            text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";
            thresholdShown = true;
        }

        const auto count = counts[(size_t) (bin - bottom)];
        // Bars are scaled to 40 characters for the fullest bin. Multiplying first keeps the
        // integer division useful: 3 of 7 gives 120 / 7 = 17. A bin with 1 note beside one with 50
        // would come to 0, so it is raised to one mark and stays distinct from an empty bin.
        const auto bar = count > 0 ? juce::jmax (1, count * 40 / most) : 0;
        text << "  " << fixed (from, 6, 0) << " to " << fixed (from + width, 4, 0) << " | "
             << juce::String::repeatedString ("#", bar) << (count > 0 ? " " + juce::String (count) : juce::String())
             << "\n";
    }

    // The threshold lies below the lowest bin, so its mark closes the histogram.
    if (! thresholdShown)
        text << "  ------ threshold " << juce::String (thresholdDb, 1) << " dB ------\n";

    return text;
}

juce::String populationText (const Population& p)
{
    return juce::String (p.count) + (p.count == 1 ? " note, " : " notes, ") + juce::String (p.lowestDb, 1) + " to "
        + juce::String (p.highestDb, 1) + " dBFS, median " + juce::String (p.medianDb, 1) + " dBFS";
}

// The levels go out unrounded, unlike the other levels in the JSON report. The var returned holds
// a counted reference to the object, which is what frees it later.
juce::var populationJson (const Population& p)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("count", p.count);
    object->setProperty ("lowestDb", p.lowestDb);
    object->setProperty ("highestDb", p.highestDb);
    object->setProperty ("medianDb", p.medianDb);
    return juce::var (object);
}

double rounded (double value, double step) { return std::round (value / step) * step; }

// One end of the window: the note's key peak and time, and the tail it rides.
juce::String windowEnd (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes, int i, const char* what)
{
    // Here i must be a real index. The split's window ends start out as -1, so this is called only
    // for a clear split.
    const auto& hit = analysis.hits[(size_t) i];
    juce::String text;
    text << juce::String (hit.peakDb(), 1) << " dBFS (" << what << " at " << seconds (analysis, hit.start);

    if (const auto owner = tailOwner (notes, i); owner >= 0)
        text << ", on the tail of the note at " << seconds (analysis, analysis.hits[(size_t) owner].start);

    return text << ")";
}

// A hit's time in the JSON report: seconds, to 10 microseconds.
double timeJson (const LevelAnalysis& analysis, int i)
{
    return rounded ((double) analysis.hits[(size_t) i].start / analysis.sampleRate, 1.0e-5);
}

// "groove.wav: 4.80 s, 2 ch, 44100 Hz; key: ...": the file and how its key was made.
juce::String fileLine (const juce::String& fileName, const LevelAnalysis& analysis)
{
    juce::String text;
    text << fileName << ": " << juce::String ((double) analysis.length / analysis.sampleRate, 2) << " s, "
         << analysis.numChannels << " ch, " << juce::String (analysis.sampleRate, 0)
         << " Hz; key: largest magnitude across channels"
         << (analysis.trimDb != 0.0f ? " after trim " + juce::String (analysis.trimDb, 1) + " dB" : juce::String())
         << (analysis.hq ? ", 4x oversampled (HQ on)" : ", HQ off") << "\n";
    return text;
}

// One row of the table of notes.
juce::String noteRow (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes, const GateVerdicts& verdicts,
                      size_t i)
{
    // Column widths match the heading in notesText: three numbers of 10 characters, then two words
    // padded to 5 with two spaces before each. Change them together.
    const auto& hit = analysis.hits[i];
    juce::String row;
    row << fixed ((double) hit.start / analysis.sampleRate, 10, 3) << fixed (hit.peakDb(), 10, 1)
        << fixed (hit.ownDb(), 10, 1) << "  " << juce::String (groupName (analysis, i)).paddedRight (' ', 5) << "  "
        << juce::String (verdicts.isPop (i) ? "Pop" : "Ghost").paddedRight (' ', 5);

    if (const auto owner = tailOwner (notes, (int) i); owner >= 0)
        row << "  on the tail of " << seconds (analysis, analysis.hits[(size_t) owner].start);

    row << (conflicting (analysis, i) ? "  <- conflict" : "")
        << (isMisclassified (analysis, verdicts, i) ? "  <- misclassified" : "");
    // Trimming drops the padding after "Pop" when no remark follows it.
    return row.trimEnd() + "\n";
}

// How many notes were found, and the table of them.
juce::String notesText (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes,
                        const GateVerdicts& verdicts)
{
    int onTails = 0;

    // Counted ahead of the table because the number stands in the line above it.
    for (int i = 0; i < (int) notes.size(); ++i)
        onTails += tailOwner (notes, i) >= 0 ? 1 : 0;

    juce::String text;
    text << "notes found: " << (int) analysis.hits.size();

    if (onTails > 0)
        text << ", " << onTails
             << " on the tail of an earlier note (key peak, tail included, 1 dB or more above the note's own level)";

    text << "\n    time s  key dBFS  own dBFS  group  gate\n";

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        text << noteRow (analysis, notes, verdicts, i);

    return text;
}

// The two groups, the gap between them and the window's ends; or all notes
// as one group.
juce::String groupsText (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes)
{
    const auto& split = analysis.split;

    // Without a clear split there are no groups to describe, and the window's ends may not be
    // valid indices for windowEnd.
    if (! split.clear)
        return "all notes:   " + populationText (split.all) + " (own levels)\n";

    juce::String text;
    text << "ghost notes: " << populationText (split.ghosts) << " (own levels)\n"
         << "hits:        " << populationText (split.hits) << " (own levels)\n"
         << "gap:         " << juce::String (split.gapDb, 1) << " dB, from " << juce::String (split.ghosts.highestDb, 1)
         << " to " << juce::String (split.hits.lowestDb, 1) << " dBFS\n"
         << "key peaks:   ghost notes up to " << windowEnd (analysis, notes, split.loudestGhost, "ghost note")
         << ", hits from " << windowEnd (analysis, notes, split.quietestHit, "hit") << "\n";
    return text;
}

// The last two figures add up to the window, apart from rounding in print. For a window from -30
// to -10 dB and a threshold of -24 dB: 20.0 dB wide, 6.0 above the ghost note, 14.0 below the hit.
juce::String suggestionText (const LevelSplit& split)
{
    if (! split.thresholdDb.has_value())
        return "no threshold suggested: " + split.reason + "\n";

    juce::String text;
    text << "suggested threshold: " << juce::String (*split.thresholdDb, 1) << " dB, in the "
         << juce::String (split.windowHighDb - split.windowLowDb, 1)
         << " dB window between those key peaks, low in it: "
         << juce::String (*split.thresholdDb - split.windowLowDb, 1) << " dB above the loudest ghost note's, "
         << juce::String (split.windowHighDb - *split.thresholdDb, 1) << " dB below the quietest hit's\n";
    return text;
}

// What the gate made of the notes at the threshold it ran with.
juce::String gateCheckText (const LevelAnalysis& analysis, const GateVerdicts& verdicts, float gateThresholdDb)
{
    int pops = 0;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        pops += verdicts.isPop (i) ? 1 : 0;

    juce::String text;
    text << "gate check at " << juce::String (gateThresholdDb, 1) << " dB: " << pops << " Pops, "
         << (int) analysis.hits.size() - pops << " Ghosts";

    // Misclassified means that gate and level group disagree, so the count is given only where
    // there are groups.
    if (analysis.split.clear)
    {
        const auto wrong = countMisclassified (analysis, verdicts);
        text << (wrong == 0 ? juce::String (", every hit as its level group")
                            : ", " + juce::String (wrong) + " misclassified");
    }

    return text + "\n";
}

// "group" is the verdict by own level and "gate" the gate's. Values that do not apply are null,
// not left out, so every entry has the same keys. "tailOf" is made by the same rounding as "time",
// so it equals the "time" of the note that owns the tail.
juce::var hitJson (const LevelAnalysis& analysis, const std::vector<NoteLevel>& notes, const GateVerdicts& verdicts,
                   size_t i)
{
    const auto& hit = analysis.hits[i];
    const auto owner = tailOwner (notes, (int) i);
    auto* h = new juce::DynamicObject();
    h->setProperty ("time", timeJson (analysis, (int) i));
    h->setProperty ("sample", hit.start);
    h->setProperty ("peakDb", rounded (hit.peakDb(), 0.01));
    h->setProperty ("ownDb", rounded (hit.ownDb(), 0.01));
    h->setProperty ("tailDb", rounded (hit.tailDb(), 0.01));
    h->setProperty ("tailOf", owner >= 0 ? juce::var (timeJson (analysis, owner)) : juce::var());
    h->setProperty ("group", analysis.split.clear ? juce::var (groupName (analysis, i)) : juce::var());
    h->setProperty ("gate", verdicts.isPop (i) ? "pop" : "ghost");
    h->setProperty ("misclassified", isMisclassified (analysis, verdicts, i));
    h->setProperty ("conflict", conflicting (analysis, i));
    return juce::var (h);
}

// The groups, the gap, the window and the conflicts of a clear split.
void addSplitJson (juce::DynamicObject& root, const LevelAnalysis& analysis)
{
    // Call this only for a clear split, since timeJson uses the window's ends as indices. The keys
    // added here are absent from the report otherwise.
    const auto& split = analysis.split;
    root.setProperty ("ghostNotes", populationJson (split.ghosts));
    root.setProperty ("loudHits", populationJson (split.hits));
    root.setProperty ("gapDb", rounded (split.gapDb, 0.01));

    auto* window = new juce::DynamicObject();
    window->setProperty ("lowDb", rounded (split.windowLowDb, 0.01));
    window->setProperty ("highDb", rounded (split.windowHighDb, 0.01));
    window->setProperty ("loudestGhost", timeJson (analysis, split.loudestGhost));
    window->setProperty ("quietestHit", timeJson (analysis, split.quietestHit));
    root.setProperty ("window", juce::var (window));

    juce::Array<juce::var> conflicts;

    for (auto i : split.conflicts)
        conflicts.add (timeJson (analysis, i));

    root.setProperty ("conflicts", conflicts);
}
} // namespace

juce::String analysisReport (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                             float gateThresholdDb)
{
    auto text = fileLine (fileName, analysis);

    // Has to come before the histogram, which needs at least one hit.
    if (analysis.hits.empty())
        return text + "no hits found: nothing jumps 6 dB above the level before it (and above "
            + juce::String (OnsetDetector::floorDb, 0) + " dBFS) and dies away like a hit\n"
            + "no threshold suggested: " + analysis.split.reason + "\n";

    const auto notes = noteLevels (analysis);
    return text + notesText (analysis, notes, verdicts) + histogramText (analysis, gateThresholdDb)
        + groupsText (analysis, notes) + suggestionText (analysis.split)
        + gateCheckText (analysis, verdicts, gateThresholdDb);
}

juce::String analysisJson (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                           float gateThresholdDb)
{
    // No early return for an empty analysis is needed here: the list of notes is then simply
    // empty.
    const auto& split = analysis.split;
    const auto notes = noteLevels (analysis);
    auto* root = new juce::DynamicObject();
    root->setProperty ("file", fileName);
    root->setProperty ("sampleRate", analysis.sampleRate);
    root->setProperty ("channels", analysis.numChannels);
    root->setProperty ("seconds", (double) analysis.length / analysis.sampleRate);
    root->setProperty ("trimDb", (double) analysis.trimDb);
    root->setProperty ("hq", analysis.hq);

    juce::Array<juce::var> found;

    for (size_t i = 0; i < analysis.hits.size(); ++i)
        found.add (hitJson (analysis, notes, verdicts, i));

    // Every note found, ghost notes and hits alike; "hits" is the name
    // reports of version 1.0.0 gave the same list, kept for the scripts that
    // read it.
    root->setProperty ("notes", found);
    root->setProperty ("hits", found);

    if (split.clear)
        addSplitJson (*root, analysis);

    // Of this and "reason", exactly one is null: a script can test either to learn whether a
    // threshold was suggested.
    root->setProperty ("suggestedThresholdDb",
                       split.thresholdDb.has_value() ? juce::var (*split.thresholdDb) : juce::var());
    root->setProperty ("reason", split.thresholdDb.has_value() ? juce::var() : juce::var (split.reason));
    root->setProperty ("gateThresholdDb", rounded ((double) gateThresholdDb, 0.01));
    root->setProperty ("misclassified", countMisclassified (analysis, verdicts));
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace Analysis
