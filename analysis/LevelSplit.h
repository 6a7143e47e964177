#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace Analysis
{
/** A group of notes by level. */
struct Population
{
    int count = 0;
    double lowestDb = 0.0, highestDb = 0.0, medianDb = 0.0;
};

/** What the split needs to know of one note. */
struct NoteLevel
{
    double time = 0.0;      // seconds
    double ownDb = 0.0;     // the note's own level: decides its group
    double keyDb = 0.0;     // the key's peak in its window, tail included: what the gate compares
    double tailDb = -200.0; // the key just before it: the tail it starts on
    bool estimated = false; // ownDb is an estimate: the note is under a tail
};

/** The notes split into ghost notes and hits, and a threshold that keeps
    every ghost note in Ghosts and every hit in Pops, or the reason why there
    is none.

    Two levels of each note take part, for two different questions.

    Which group a note belongs to is a question about the note: how hard it
    was played. That is its own level, the tail of an earlier note taken out.
    The own levels in dB are sorted and cut in two where the between-class
    variance is largest (Otsu's method, which for one dimension is the same
    as two-class natural breaks), half-way between the two levels either
    side of the cut. The split counts as clear when
      - each side has at least minimumPerSide notes,
      - the gap between the loudest ghost note and the quietest hit is at
        least minimumGapDb, and
      - that gap is at least gapDominance times wider than the widest gap
        between neighbouring levels inside either side: one population whose
        levels merely spread out has no gap that stands out.
    The own level of a note under a tail is an estimate, read from above
    150 Hz and so a few dB low. The measured levels (the other notes') decide
    the cut when they split clearly by themselves, and the estimated ones
    then go to the side they fall on, without widening the gaps inside a
    group; otherwise all levels are cut together.

    Where the threshold may go is a question about the gate, which compares
    the key, tail included, sample by sample: it stays closed for a note
    whose key peak is at or under the threshold and opens for one above it.
    So every threshold from the loudest ghost note's key peak up to (not
    including) the quietest hit's classifies every note as grouped: that is
    the window. A ghost note on the tail of a kick drum can have a key peak
    far above its own level; it narrows the window, or closes it.

    When the window is at least minimumWindowDb wide, the threshold sits as
    low in it as the margin allows: the loudest ghost note's key peak plus
    half the window, but no more than maximumMarginDb above it. A lower
    threshold opens the gate earlier on every hit's attack and lets more of
    its body through, so hits keep their shape, while the margin keeps the
    ghost notes' peaks clear of it. It is rounded to 0.1 dB and kept within
    the parameter's range of -80 to 0 dB. When the window is narrower, or
    shut (a ghost note's key peak at or above a hit's), the notes that
    conflict are listed: the ghost notes whose key peaks reach the quietest
    hit's (less minimumWindowDb) and the hits whose key peaks are not above
    the loudest ghost note's (plus minimumWindowDb). */
struct LevelSplit
{
    static constexpr int minimumPerSide = 2;
    static constexpr double minimumGapDb = 4.0, gapDominance = 1.5, maximumMarginDb = 6.0, minimumWindowDb = 0.5;

    Population all, ghosts, hits;                 // by own level; ghosts and hits: Otsu's two sides
    double gapDb = 0.0;                           // between the groups' own levels
    double cutDb = 0.0;                           // own levels above it are hits
    bool clear = false;                           // the own levels split into two groups
    int loudestGhost = -1, quietestHit = -1;      // by key peak: the window's ends (indices of the notes)
    double windowLowDb = 0.0, windowHighDb = 0.0; // their key peaks
    std::vector<int> conflicts;                   // notes on the wrong side of the window, in time order
    std::optional<double> thresholdDb;            // empty: no threshold suggested
    juce::String reason;                          // why not, in one line

    /** Whether a note with this own level is a hit (only with a clear split). */
    bool isLoud (double ownDb) const { return clear && ownDb > cutDb; }
};

/** Splits the notes (in time order). */
LevelSplit splitLevels (const std::vector<NoteLevel>& notes);

/** The note whose tail note i rides: when that tail lifts note i's key peak
    1 dB or more above its own level, the latest note before it whose key
    peak is above the tail; -1 otherwise. */
int tailOwner (const std::vector<NoteLevel>& notes, int i);
} // namespace Analysis
