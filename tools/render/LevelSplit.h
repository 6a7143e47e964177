#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace Render
{
/** A group of hits by level. */
struct Population
{
    int count = 0;
    double lowestDb = 0.0, highestDb = 0.0, medianDb = 0.0;
};

/** The hits' peak levels split into ghost notes and loud hits, and a threshold
    between them, or the reason why there is no clear split.

    Method: the levels in dB are sorted and cut in two where the between-class
    variance is largest (Otsu's method, which for one dimension is the same as
    two-class natural breaks). The split counts as clear when
      - each side has at least minimumPerSide hits,
      - the gap between the loudest ghost note and the quietest hit is at least
        minimumGapDb, and
      - that gap is at least gapDominance times wider than the widest gap
        between neighbouring levels inside either side: one population whose
        levels merely spread out has no gap that stands out.
    The suggested threshold sits as low in the gap as the margin allows: the
    loudest ghost note plus half the gap, but no more than maximumMarginDb above
    it. A lower threshold opens the gate earlier on every hit's attack and lets
    more of its body through, so hits keep their shape, while the margin keeps
    the ghost notes' peaks well clear of it. It is rounded to 0.1 dB and kept
    within the parameter's range of -80 to 0 dB. */
struct LevelSplit
{
    static constexpr int minimumPerSide = 2;
    static constexpr double minimumGapDb = 4.0, gapDominance = 1.5, maximumMarginDb = 6.0;

    Population all, ghosts, hits;       // ghosts and hits: Otsu's two sides
    double gapDb = 0.0;
    std::optional<double> thresholdDb;  // empty: no clear split
    juce::String reason;                // why not, in one line

    /** Whether a level belongs to the loud side (only with a clear split). */
    bool isLoud (double levelDb) const { return thresholdDb.has_value() && levelDb > *thresholdDb; }
};

/** Splits the levels (dBFS, in any order). */
LevelSplit splitLevels (std::vector<double> levelsDb);
} // namespace Render
