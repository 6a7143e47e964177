#pragma once

#include "Buffers.h"
#include "CatmullRomInterpolator.h"

namespace DSP
{
/** Carries each block from the host rate to a whole multiple of it and back.

    The processor points hostBuffer at the host's block and workBuffer at its
    own work buffer before every block, calls upsample, runs its chain on the
    work buffer, and calls downsample. Each channel and direction has its own
    interpolator, whose history joins consecutive blocks without a seam. With a
    factor of 1 both directions copy sample for sample.
*/
class Oversampler
{
public:
    /** Records the host rate and the factor (1, 2, 4, 8, 16 or 32); recomputes
        the oversampled rate and raises `changed` when either differs. */
    void setup (double hostSampleRate, int newFactor);

    /** Applies the requested factor, recomputes oversampledRate, raises `changed`. */
    void update();

    /** Returns every interpolator of both directions to its initial state:
        a silent history, and the read position of downStartPosition() in the
        down direction. */
    void reset();

    /** True when silent blocks would pass through both directions as +0.0
        and leave them as they are: every interpolator of the given channel
        count has a silent history (or none has been made yet). */
    bool hasSilentHistory (int numChannels) const noexcept;

    /** Where the down direction's read position starts: at the down ratio.

        At a whole ratio r, every output takes the next r work samples and
        then reads at offset 0, so each block after the first starts at
        position r. A down interpolator starts there too (when made, reset
        or switched to a new ratio), so that the first block keeps the same
        work samples as every block after it (at ratio 4 the second of each
        four) and so gets the same filter. With HQ off the copy keeps the
        position, so switching HQ on later starts in that phase as well. */
    double downStartPosition() const noexcept { return downRatio; }

    /** True when, at ratio 4, the down direction's interpolators for
        numChannels channels all exist and read whole groups of four work
        samples from the next block's start. */
    bool downReadsWholeGroupsOfFour (int numChannels) const noexcept;

    /** Makes the interpolators of both directions for numChannels channels
        now (as the first block of that many channels would), so that blocks
        of that many channels make none. */
    void prepareChannels (int numChannels);

    /** Fills *workBuffer (resized to the host block's channels and length times
        the factor) from *hostBuffer. */
    void upsample();

    /** Writes the host-rate result from *workBuffer back into *hostBuffer. */
    void downsample();

    AudioSampleBuffer* hostBuffer = nullptr;
    AudioSampleBuffer* workBuffer = nullptr;
    bool changed = true;
    double sampleRate = 0.0;
    double oversampledRate = 0.0;
    int factor = 0;
    int requestedFactor = 1;
    double upRatio = 1.0;
    double downRatio = 1.0;
    juce::OwnedArray<CatmullRomInterpolator> upInterpolators;
    juce::OwnedArray<CatmullRomInterpolator> downInterpolators;

private:
    void fitToBlock (int numChannels);
};
} // namespace DSP
