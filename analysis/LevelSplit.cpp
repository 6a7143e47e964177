#include "LevelSplit.h"

#include <algorithm>
#include <cmath>

namespace Analysis
{
namespace
{
// Count, range and median of sorted[first, last).
Population describe (const std::vector<double>& sorted, size_t first, size_t last)
{
    Population p;

    if (last <= first)
        return p;

    const auto n = last - first;
    p.count = (int) n;
    p.lowestDb = sorted[first];
    p.highestDb = sorted[last - 1];
    p.medianDb = n % 2 == 1 ? sorted[first + n / 2] : 0.5 * (sorted[first + n / 2 - 1] + sorted[first + n / 2]);
    return p;
}

// The widest step between neighbours within sorted[first, last).
double widestGap (const std::vector<double>& sorted, size_t first, size_t last)
{
    double widest = 0.0;

    for (auto i = first + 1; i < last; ++i)
        widest = std::max (widest, sorted[i] - sorted[i - 1]);

    return widest;
}

juce::String dB (double value) { return juce::String (value, 1) + " dB"; }

juce::String at (const NoteLevel& note) { return juce::String (note.time, 2) + " s"; }

// Why one note stands on the wrong side of the window, in a few words.
juce::String conflictText (const std::vector<NoteLevel>& notes, const LevelSplit& split, int i)
{
    const auto& note = notes[(size_t) i];
    juce::String text;

    if (split.isLoud (note.ownDb))
        return "the hit at " + at (note) + " peaks at " + dB (note.keyDb) + ", not above the loudest ghost note's "
            + dB (split.windowLowDb) + " (at " + at (notes[(size_t) split.loudestGhost]) + ")";

    const auto owner = tailOwner (notes, i);
    text << "the ghost note at " << at (note);

    if (owner >= 0)
        text << " rides the tail of the " << (split.isLoud (notes[(size_t) owner].ownDb) ? "hit" : "ghost note")
             << " at " << at (notes[(size_t) owner]) << " at " << dB (note.keyDb) << " (own level " << dB (note.ownDb)
             << ")";
    else
        text << " peaks at " << dB (note.keyDb);

    return text << ", "
                << (note.keyDb >= split.windowHighDb ? "not under"
                                                     : "within " + dB (LevelSplit::minimumWindowDb) + " of")
                << " the quietest hit's " << dB (split.windowHighDb) << " (at "
                << at (notes[(size_t) split.quietestHit]) << ")";
}
} // namespace

int tailOwner (const std::vector<NoteLevel>& notes, int i)
{
    // Only a tail that matters counts: one that lifts the note's key peak
    // 1 dB or more above its own level. A tail is never louder than the
    // peak of the note it belongs to.
    const auto& note = notes[(size_t) i];

    if (note.keyDb - note.ownDb < 1.0)
        return -1;

    for (auto j = i - 1; j >= 0; --j)
        if (notes[(size_t) j].keyDb > note.tailDb)
            return j;

    return -1;
}

namespace
{
// Otsu's cut of a set of levels and whether it is clear: the cut level
// between the two sides, or the reason there is none.
struct Cut
{
    double levelDb = 0.0;
    juce::String reason;
};

// Otsu: the cut k (ghosts are levels[0, k), hits levels[k, n)) that
// maximises w0 * w1 * (mean1 - mean0)^2, from running sums.
size_t otsuCut (const std::vector<double>& levels)
{
    const auto n = levels.size();
    double total = 0.0;

    for (auto v : levels)
        total += v;

    size_t cut = 1;
    double best = -1.0, below = 0.0;

    for (size_t k = 1; k < n; ++k)
    {
        below += levels[k - 1];
        const auto w0 = (double) k, w1 = (double) (n - k);
        const auto difference = (total - below) / w1 - below / w0;
        const auto score = w0 * w1 * difference * difference;

        if (score > best)
        {
            best = score;
            cut = k;
        }
    }

    return cut;
}

// Why the cut of the sorted levels at `cut` is not clear; empty when it is.
juce::String unclearReason (const std::vector<double>& levels, size_t cut)
{
    const auto n = levels.size();
    const auto ghosts = (int) cut, hits = (int) (n - cut);
    const auto gap = levels[cut] - levels[cut - 1];
    const auto inside = std::max (widestGap (levels, 0, cut), widestGap (levels, cut, n));

    if (gap <= 0.0 || gap < inside)
        return "no clear split: " + juce::String ((int) n) + " hits from " + dB (levels.front()) + " to "
            + dB (levels.back()) + " form one population, with no gap that stands out (widest "
            + dB (std::max (gap, inside)) + ")";

    if (ghosts < LevelSplit::minimumPerSide || hits < LevelSplit::minimumPerSide)
        return "one population with " + juce::String (ghosts < hits ? "an outlier below" : "an outlier above")
            + " it: fewer than " + juce::String (LevelSplit::minimumPerSide) + " hits on one side of the widest gap";

    if (gap < LevelSplit::minimumGapDb)
        return "the levels overlap: the gap between the two groups is " + dB (gap) + ", less than the "
            + dB (LevelSplit::minimumGapDb) + " a safe threshold needs";

    if (gap < LevelSplit::gapDominance * inside)
        return "no clear split: the widest gap (" + dB (gap) + ") is not much wider than the gaps inside the groups ("
            + dB (inside) + ")";

    return {};
}

Cut cutLevels (std::vector<double> levels)
{
    Cut result;
    std::sort (levels.begin(), levels.end());
    const auto n = levels.size();

    if (n == 0)
    {
        result.reason = "no hits found";
        return result;
    }

    if (n < 2 * (size_t) LevelSplit::minimumPerSide)
    {
        result.reason =
            "only " + juce::String ((int) n) + (n == 1 ? " hit" : " hits") + " found, too few to tell two groups apart";
        return result;
    }

    const auto cut = otsuCut (levels);
    result.levelDb = 0.5 * (levels[cut - 1] + levels[cut]);
    result.reason = unclearReason (levels, cut);
    return result;
}

// The window, by key peaks: from the loudest ghost note's to the quietest hit's.
void findWindow (const std::vector<NoteLevel>& notes, LevelSplit& split)
{
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto& note = notes[(size_t) i];

        if (split.isLoud (note.ownDb))
        {
            if (split.quietestHit < 0 || note.keyDb < split.windowHighDb)
            {
                split.quietestHit = i;
                split.windowHighDb = note.keyDb;
            }
        }
        else if (split.loudestGhost < 0 || note.keyDb > split.windowLowDb)
        {
            split.loudestGhost = i;
            split.windowLowDb = note.keyDb;
        }
    }
}

// A window too narrow for a threshold: the notes that conflict, and the
// reason, the worst offender first (the ghost note with the highest key peak).
void listConflicts (const std::vector<NoteLevel>& notes, LevelSplit& split)
{
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto& note = notes[(size_t) i];

        if (split.isLoud (note.ownDb) ? note.keyDb <= split.windowLowDb + LevelSplit::minimumWindowDb
                                      : note.keyDb >= split.windowHighDb - LevelSplit::minimumWindowDb)
            split.conflicts.push_back (i);
    }

    split.reason << "no threshold keeps every ghost note out of Pops and every hit in: "
                 << conflictText (notes, split, split.loudestGhost);

    if (split.conflicts.size() <= 1)
        return;

    const auto count = (int) split.conflicts.size();
    const auto loud = (int) std::count_if (split.conflicts.begin(), split.conflicts.end(),
                                           [&] (int i)
                                           {
        return split.isLoud (notes[(size_t) i].ownDb);
    });
    split.reason << "; " << count << " notes conflict (" << count - loud
                 << (count - loud == 1 ? " ghost note, " : " ghost notes, ") << loud << (loud == 1 ? " hit" : " hits")
                 << "), at ";

    for (int k = 0; k < juce::jmin (count, 6); ++k)
        split.reason << (k > 0 ? ", " : "") << juce::String (notes[(size_t) split.conflicts[(size_t) k]].time, 2);

    split.reason << (count > 6 ? ", ... s" : " s");
}

// The threshold, low in a wide enough window: the loudest ghost note's key
// peak plus half the window, at most maximumMarginDb above it.
void placeThreshold (LevelSplit& split)
{
    const auto window = split.windowHighDb - split.windowLowDb;
    const auto margin = std::min (0.5 * window, LevelSplit::maximumMarginDb);
    auto threshold = std::round ((split.windowLowDb + margin) * 10.0) / 10.0;

    // The parameter stops at -80 dB; below that only a window reaching up past it helps.
    threshold = std::max (threshold, -80.0);

    if (threshold >= split.windowHighDb || threshold > 0.0)
        split.reason =
            "the window between the ghost notes' and the hits' key peaks lies outside the threshold's range of -80 to 0 dB";
    else
        split.thresholdDb = threshold;
}
} // namespace

LevelSplit splitLevels (const std::vector<NoteLevel>& notes)
{
    LevelSplit split;
    std::vector<double> all, measured;

    for (const auto& note : notes)
    {
        all.push_back (note.ownDb);

        if (! note.estimated)
            measured.push_back (note.ownDb);
    }

    // The levels measured directly decide the split when they show one; the
    // notes under a tail, whose own levels are estimates (read low by their
    // part below 150 Hz), then go to the side their estimate falls on. Only
    // when the measured levels alone show no clear split do the estimates
    // take part.
    auto cut = cutLevels (measured);

    if (cut.reason.isNotEmpty() && measured.size() < all.size())
        cut = cutLevels (all);

    std::sort (all.begin(), all.end());
    split.all = describe (all, 0, all.size());

    if (cut.reason.isNotEmpty())
    {
        split.reason = cut.reason;
        return split;
    }

    const auto ghosts = (size_t) (std::upper_bound (all.begin(), all.end(), cut.levelDb) - all.begin());
    split.cutDb = cut.levelDb;
    split.ghosts = describe (all, 0, ghosts);
    split.hits = describe (all, ghosts, all.size());
    split.gapDb = split.hits.lowestDb - split.ghosts.highestDb;
    split.clear = true;

    findWindow (notes, split);

    if (split.windowHighDb - split.windowLowDb < LevelSplit::minimumWindowDb)
        listConflicts (notes, split);
    else
        placeThreshold (split);

    return split;
}
} // namespace Analysis
