#pragma once

#include "dsp/Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Render
{
/** One hit: where it starts and the largest key magnitude the gate sees in it. */
struct Hit
{
    juce::int64 start = 0;  // first sample of the hit's window (the onset)
    juce::int64 end = 0;    // one past its last sample
    float peak = 0.0f;      // largest key magnitude in the window (linear)

    double peakDb() const;
};

/** The gate's key, one value per sample at the file's rate.

    The gate compares, sample by sample at the processing rate, the largest
    magnitude across channels of the trimmed (and, with HQ, 4x up-sampled)
    signal against its threshold. This class computes that same signal with
    the processor's own oversampler and the same trim arithmetic, block by
    block (silent ones too, whose start may hold the interpolation's tail), so
    its values are the very numbers the gate compares. Each output sample is the largest key value among the
    processing-rate samples that belong to it, so a peak found here is a peak
    the gate sees, inter-sample overshoot of the interpolation included. */
class GateKey
{
public:
    void prepare (double sampleRate, bool hq, float trimDb, int numChannels, int blockSize);

    /** Computes the key of one block (at most the block size) into key[0..numSamples). */
    void process (const juce::AudioBuffer<float>& input, int numSamples, float* key);

private:
    DSP::Oversampler oversampler;
    juce::AudioBuffer<float> hostBlock, work;
    float trimGain = 1.0f;
};

/** Finds onsets in the key and measures each hit's peak, sample by sample.

    Two envelopes follow the key. The fast one jumps to every new peak at once
    and falls back with a 10 ms time constant. The slow one follows the fast
    one with a 5 ms attack and a 30 ms release: it is the level the signal had
    just before. A hit starts where the fast envelope rises to more than twice
    the slow one (a jump of 6 dB within a few milliseconds) and above an
    absolute floor of -70 dBFS. The next hit can start once the fast envelope
    has come back within twice the slow one and 20 ms have passed. Each hit's
    peak is the largest key value from its onset for 25 ms, or up to the next
    onset when that comes sooner. A hit must also die away: its fast envelope
    has to fall below half its peak within 500 ms and before the next onset,
    or it is dropped, unless the next onset follows within 50 ms (a flam's
    grace note has no time to decay). That keeps out the step at the start of
    a file (or after digital silence) into a steady noise floor, which rises
    like a hit but never decays.

    A steady signal, noise included, never jumps 6 dB above its own recent
    peaks, so it starts no hits; a decaying drum never exceeds its own first
    peak, so it starts one. Strokes closer than 20 ms (a very tight flam, a buzz
    roll) count as one hit. A quiet note soon after a much louder one is not
    found while the slow envelope still holds the loud one (a ghost note 20 dB
    down needs about 150 ms after a fast-decaying snare), and neither is a note
    that stays below the tail of the note before it: the gate cannot tell it
    from that tail either. The slow envelope's 30 ms release is chosen long
    enough that a low kick drum's half-cycles (11 ms apart at 45 Hz) do not
    count as hits. */
class OnsetDetector
{
public:
    explicit OnsetDetector (double sampleRate);

    void process (const float* key, int numSamples);

    /** Closes the last hit; call once after the last block. */
    void finish();

    const std::vector<Hit>& getHits() const noexcept { return hits; }

    static constexpr float floorDb = -70.0f;
    static constexpr double fastReleaseMs = 10.0, slowAttackMs = 5.0, slowReleaseMs = 30.0;
    static constexpr double spacingMs = 20.0, windowMs = 25.0, decayMs = 500.0, quickMs = 50.0;
    static constexpr float riseRatio = 2.0f;

private:
    float fastRelease, slowAttack, slowRelease, floorGain;
    juce::int64 spacing, window, decayLimit, quick, position = 0;
    float fast = 0.0f, slow = 0.0f;
    bool armed = true, open = false, mustDecay = false;
    std::vector<Hit> hits;
};
} // namespace Render
