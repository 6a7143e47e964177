#pragma once

#include "cli/Options.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Render
{
/** A short drum groove made in code, the same every time: 4 bars at 100 bpm,
    44.1 kHz stereo. Kick on beats 1 and 3, snare backbeats on 2 and 4, and
    quiet snare ghost notes on the sixteenths between them (about 20 dB below
    the backbeats). */
struct DemoGroove
{
    static constexpr double sampleRate = 44100.0;
    static constexpr double bpm = 100.0;
    static constexpr int bars = 4;

    /** The groove. */
    static juce::AudioBuffer<float> make();

    /** Settings under which the split is right for this groove: the threshold
        between the ghost notes and the hits, a release that holds the gate
        over the hits' zero crossings. */
    static ParameterValues settings();
};
} // namespace Render
