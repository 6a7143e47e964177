/*
 * Sorts a set of levels, cuts them in two where the variance between the sides peaks, then tests
 * whether that cut is a real gap. The helpers work on half-open index ranges and rely on the sort
 * done first. The first check that fails writes the reason, and a threshold is set only when none
 * does. Both groups and the gap are filled before those checks, so they can be read even without a
 * threshold, unless there were too few levels to cut.
 */
#include "LevelSplit.h"

#include <algorithm>
#include <cmath>

namespace Render
{
namespace
{
// Count, range and median of sorted[first, last).
Population describe (const std::vector<double>& sorted, size_t first, size_t last)
{
    Population p;

    // An empty range keeps the zero defaults, as sorted[last - 1] would lie outside it.
    if (last <= first)
        return p;

    const auto n = last - first;
    p.count = (int) n;
    p.lowestDb = sorted[first];
    p.highestDb = sorted[last - 1];
    // An even count averages the middle two: -50, -48, -20, -18 gives -34.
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

juce::String dB (double value)
{
    return juce::String (value, 1) + " dB";
}
} // namespace

LevelSplit splitLevels (std::vector<double> levels)
{
    LevelSplit split;
    std::sort (levels.begin(), levels.end());
    const auto n = levels.size();
    split.all = describe (levels, 0, n);

    if (n == 0)
    {
        split.reason = "no hits found";
        return split;
    }

    if (n < 2 * (size_t) LevelSplit::minimumPerSide)
    {
        split.reason = "only " + juce::String ((int) n) + (n == 1 ? " hit" : " hits")
                     + " found, too few to tell two groups apart";
        return split;
    }

    // Otsu: the cut k (ghosts are levels[0, k), hits levels[k, n)) that
    // maximises w0 * w1 * (mean1 - mean0)^2, from running sums.
    double total = 0.0;

    for (auto v : levels)
        total += v;

    size_t cut = 1;
    double best = -1.0, below = 0.0;

    // k runs from 1 to n - 1, so neither side is empty and neither division is by zero. For -40,
    // -38, -12, -10 the scores are 1200, 3136 and 1200, so the cut falls at 2.
    for (size_t k = 1; k < n; ++k)
    {
        below += levels[k - 1];
        const auto w0 = (double) k, w1 = (double) (n - k);
        const auto difference = (total - below) / w1 - below / w0;
        const auto score = w0 * w1 * difference * difference;

        // A tie keeps the lower cut. As best starts below zero, even a score of 0 is taken.
        if (score > best)
        {
            best = score;
            cut = k;
        }
    }

    split.ghosts = describe (levels, 0, cut);
    split.hits = describe (levels, cut, n);
    split.gapDb = levels[cut] - levels[cut - 1];
    const auto inside = std::max (widestGap (levels, 0, cut), widestGap (levels, cut, n));

    if (split.gapDb <= 0.0 || split.gapDb < inside)
        split.reason = "no clear split: " + juce::String ((int) n) + " hits from " + dB (levels.front()) + " to "
                     + dB (levels.back()) + " form one population, with no gap that stands out (widest "
                     + dB (std::max (split.gapDb, inside)) + ")";
    else if (split.ghosts.count < LevelSplit::minimumPerSide || split.hits.count < LevelSplit::minimumPerSide)
        split.reason = "one population with " + juce::String (split.ghosts.count < split.hits.count ? "an outlier below" : "an outlier above")
                     + " it: fewer than " + juce::String (LevelSplit::minimumPerSide) + " hits on one side of the widest gap";
    else if (split.gapDb < LevelSplit::minimumGapDb)
        split.reason = "the levels overlap: the gap between the two groups is " + dB (split.gapDb)
                     + ", less than the " + dB (LevelSplit::minimumGapDb) + " a safe threshold needs";
    else if (split.gapDb < LevelSplit::gapDominance * inside)
        split.reason = "no clear split: the widest gap (" + dB (split.gapDb) + ") is not much wider than the gaps inside the groups ("
                     + dB (inside) + ")";

    if (split.reason.isNotEmpty())
        return split;

    // With ghosts up to -38 and hits from -12, half the gap is 13, so the cap of 6 applies and the
    // threshold becomes -32.
    const auto margin = std::min (0.5 * split.gapDb, LevelSplit::maximumMarginDb);
    auto threshold = std::round ((split.ghosts.highestDb + margin) * 10.0) / 10.0;

    // The parameter stops at -80 dB; below that only a gap reaching up past it helps.
    threshold = std::max (threshold, -80.0);

    // The threshold must stay 2 dB under the quietest hit. Ghosts up to -100 and hits from -79
    // give -94, raised to -80, which is above the -81 allowed here.
    if (threshold > split.hits.lowestDb - 0.5 * LevelSplit::minimumGapDb || threshold > 0.0)
    {
        split.reason = "the gap lies outside the threshold's range of -80 to 0 dB";
        return split;
    }

    split.thresholdDb = threshold;
    return split;
}
} // namespace Render
