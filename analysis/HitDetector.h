#pragma once

#include "dsp/Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Analysis
{
/** One note: where it starts, the level the gate sees in it and its own level. */
struct Hit
{
    juce::int64 start = 0;  // first sample of the note's window (the onset)
    juce::int64 end = 0;    // one past its last sample
    float peak = 0.0f;      // largest key magnitude in the window, tail included: what the gate compares (linear)
    float own = 0.0f;       // the note's own level, without the tail it starts on (an estimate, linear)
    float tail = 0.0f;      // largest key magnitude just before the onset: the tail the note starts on (linear)
    bool underTail = false; // the key's peak is not above twice the tail: measured in the bands

    double peakDb() const;
    double ownDb() const;
    double tailDb() const;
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

/** Two band-limited copies of the input for finding notes under the tails
    of louder ones, at the file's rate. Each channel goes through a high-pass
    at 150 Hz, above a kick drum's fundamental and below a snare's body: that
    is "upper". A low-pass at 1.5 kHz after it leaves "body", the band where
    a snare's or tom's note has most of its energy and a hi-hat or cymbal
    little. Each signal is the largest magnitude across channels, after the
    trim. The filters are fourth order (two Butterworth sections each, -6 dB
    at the corner), in double precision. */
class OnsetBands
{
public:
    void prepare (double sampleRate, float trimDb, int numChannels);

    /** Both signals of one block of the input. */
    void process (const juce::AudioBuffer<float>& input, int numSamples, float* upper, float* body);

    static constexpr double highPassHz = 150.0, lowPassHz = 1500.0;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Per channel: the two high-pass sections, then the two low-pass ones.
    std::vector<std::array<Section, 4>> filters;
    double trimGain = 1.0;
};

/** Finds the notes and measures their levels, sample by sample.

    Three signals are searched for onsets: the gate's key and OnsetBands'
    upper and body signals. Each gets a peak envelope, which jumps to every
    new peak at once and falls back with a 10 ms time constant, and a
    reference: what that envelope was 10 ms earlier, held and falling with a
    30 ms time constant. Between notes the reference follows the sound's
    decay 10 ms late, so a decaying tail never rises above it, nor do a low
    kick drum's half-cycles (11 ms apart at 45 Hz), whose peaks are all about
    as high; a new note's attack, which climbs within a few milliseconds,
    does, whatever the sound before it did. A note starts where any of the
    three envelopes rises to more than twice its reference (6 dB) and above
    an absolute floor of -70 dBFS, once 20 ms have passed since the last note
    started and all three have been back under twice their references. On a
    tail an envelope gets there some milliseconds into the note's attack, so
    the start is taken back to where the envelopes that saw it last rose
    3 dB above their references (which still hold the level from before the
    note) and stayed there, at most 10 ms back.

    The key finds the notes that jump 6 dB above what sounded just before.
    The bands find those that start on the tail of a louder note and hardly
    change the key: a kick drum's tail is mostly below 150 Hz, so a snare
    ghost note under it still jumps out of it above 150 Hz.

    A note's window runs from its start for 25 ms, or up to the next start
    when that comes sooner. In it are measured:
      - peak: the largest key value, the tail it starts on included. That is
        what the gate compares with its threshold, so it decides whether the
        gate opens for the note.
      - tail: the largest key value in the 15 ms before the start (short of
        its last millisecond, where the attack may have begun).
      - own: the note's own level, the tail's power taken from the peak's,
        sqrt(peak^2 - tail^2), in the signal that saw the note. A note is
        on a tail when its peak is not above twice the tail. If the key still
        rose 6 dB above its reference in the window, the key saw it;
        otherwise the note is under the tail (underTail) and is measured in
        the upper band, where a kick's tail is small and a snare note has
        most of its level; that reads a snare note low by its part below
        150 Hz (3 to 6 dB for the recorded snare of the test material). For
        a note on a tail, the tail taken out is the lower of the lookback's
        peak and the reference when the note was seen: a note seen late has
        its first milliseconds in the lookback.
    A note on a tail is kept only if
      - the key saw it, or both bands rose 6 dB above what they held before
        it (the fluctuations of a band-limited noise do not);
      - it has a drum's spectrum: its body-band peak is no more than
        bodyShareDb under its upper-band peak. A hi-hat's or cymbal's level
        lies mostly above 1.5 kHz, so their bleed stays out.
    A note must also die away: its envelope (the body band's, for a note
    under a tail) has to fall below half its peak within 500 ms and before
    the next note is kept, or it is dropped, unless that next note starts
    within 50 ms of it (a flam's grace note has no time to decay). That keeps
    out the step at the start of a file (or after digital silence) into a
    steady noise floor, which rises like a note but never decays. Last,
    notes more than rangeDb under the loudest of the file are dropped: the
    clicks and rattles deep in the tails, where a 6 dB rise is easily had.

    Strokes closer than 20 ms (a very tight flam, a buzz roll) count as one
    note. A note that rises less than 6 dB above the tail it starts on in
    every signal is not found: a snare ghost note on a snare's tail, with the
    same spectrum, needs about 6 dB over that tail. */
class OnsetDetector
{
public:
    explicit OnsetDetector (double sampleRate);

    /** The next block of the key and of both OnsetBands signals. */
    void process (const float* key, const float* upper, const float* body, int numSamples);

    /** Closes the last note and drops the notes more than rangeDb under the
        loudest; call once after the last block. */
    void finish();

    const std::vector<Hit>& getHits() const noexcept { return hits; }

    static constexpr float floorDb = -70.0f, rangeDb = 50.0f, bodyShareDb = -9.0f;
    static constexpr float riseRatio = 2.0f, clearRatio = 1.41f;
    static constexpr double releaseMs = 10.0, referenceDelayMs = 10.0, referenceReleaseMs = 30.0;
    static constexpr double spacingMs = 20.0, windowMs = 25.0, lookbackMs = 15.0, guardMs = 1.0;
    static constexpr double decayMs = 500.0, quickMs = 50.0;

private:
    // A peak envelope and its reference: the envelope referenceDelayMs ago, held.
    struct Rise
    {
        float level = 0.0f, reference = 0.0f;
        std::vector<float> past; // the envelope over the last referenceDelayMs

        /** Takes the next value; true when the envelope stands 6 dB above the reference. */
        bool update (float value, juce::int64 at, float fall, float referenceFall, float floor) noexcept;

        float levelAt (juce::int64 at) const noexcept { return past[(size_t) (at % (juce::int64) past.size())]; }
    };

    // Whether a note has died away yet, in the key and in the body band.
    struct Decay
    {
        juce::int64 start = 0;
        float keyPeak = 0.0f, bodyPeak = 0.0f;
        bool keyFell = true, bodyFell = true, inBody = false;

        bool pending() const noexcept { return ! (inBody ? bodyFell : keyFell); }
    };

    void startNote (bool keyRising);
    void closeWindow();
    void follow (Decay& decay) const noexcept;
    // The open window takes the sample's values, or closes at its end.
    void followWindow (float key, float upper, float body, bool keyRising);
    // Drops the last note kept when it has not died away in time.
    void dropIfSteady();
    float recentValue (const std::vector<float>& values, juce::int64 at) const noexcept
    {
        return values[(size_t) (at % (juce::int64) values.size())];
    }

    float release, referenceRelease, floorGain, bodyShareGain;
    juce::int64 spacing, window, lookback, guard, decayLimit, quick, position = 0;
    Rise keyRise, upperRise, bodyRise;
    std::vector<float> recentKey, recentUpper, recentBody; // the last lookbackMs + referenceDelayMs
    float upperPeak = 0.0f, upperTail = 0.0f, bodyPeak = 0.0f, bodyTail = 0.0f; // of the open window
    Decay last, candidate;                            // the last note kept, and the one whose window is open
    bool armed = true, open = false, keyRose = false; // keyRose: the key rose 6 dB in the open window
    float keyBefore = 0.0f;                           // the key's reference when it did
    float upperBefore = 0.0f, bodyBefore = 0.0f;      // the bands' references when the note started
    std::vector<Hit> hits;
};
} // namespace Analysis
