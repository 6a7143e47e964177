#include <dsp/dynamics/GateBank.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <TestHelpers.h>

namespace
{
using DSP::Dynamics::GateBank;
using DSP::Dynamics::Templates::MonoGate;
using Buffer = juce::AudioBuffer<float>;

constexpr float closedState = 1e-25f;
using TestHelpers::sameBits;

float toGain (float dB) { return dB > -100.0f ? (float) std::pow (10.0, (double) (dB * 0.05f)) : 0.0f; }

float coefficient (float timeMs, float sampleRate)
{
    return (float) std::exp ((double) (-1000.0f / (timeMs * sampleRate)));
}

MonoGate makeGate (float thresholdDb, float releaseMs = 10.0f, float floorDb = -140.0f, float attackMs = 0.01f,
                   float rate = 44100.0f)
{
    MonoGate gate;
    gate.reset();
    gate.setSampleRate (rate);
    gate.setAttack (attackMs);
    gate.setRelease (releaseMs);
    gate.setThreshold (thresholdDb);
    gate.setFloor (floorDb);
    return gate;
}

void openFully (MonoGate& gate)
{
    for (int i = 0; i < 100 && gate.getState() != 1.0f; ++i)
        gate.processSample (1.0f, 1.0f);
    ASSERT_EQ (gate.getState(), 1.0f);
}

// As open as the attack gets it: at four times 44.1 kHz the attack
// coefficient is above 1/2, and the state stalls one unit in the last place
// below 1.
void openWide (MonoGate& gate)
{
    for (int i = 0; i < 100; ++i)
        gate.processSample (1.0f, 1.0f);
    ASSERT_GT (gate.getState(), 0.9999f);
}
} // namespace

TEST (MonoGate, ThresholdIsStrict)
{
    ASSERT_EQ (toGain (-20.0f), 0.1f); // the converted threshold is the float 0.1

    auto gate = makeGate (-20.0f);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (gate.processSample (1.0f, 0.1f), 0.0f);
    EXPECT_EQ (gate.getState(), closedState);

    EXPECT_GT (gate.processSample (1.0f, std::nextafter (0.1f, 1.0f)), 0.0f);
    EXPECT_GT (gate.getState(), closedState);

    // The key's sign does not matter.
    auto negative = makeGate (-20.0f);
    EXPECT_GT (negative.processSample (1.0f, -0.11f), 0.0f);

    // Thresholds converted per setting: compare with a fresh conversion.
    for (const float dB : { -40.0f, -6.0f, -79.5f, -13.7f })
    {
        auto g = makeGate (dB);
        const auto thr = toGain (dB);
        EXPECT_EQ (g.processSample (1.0f, thr), 0.0f) << dB;
        EXPECT_GT (g.processSample (1.0f, std::nextafter (thr, 2.0f)), 0.0f) << dB;
        EXPECT_EQ (g.getThreshold(), dB);
    }
}

TEST (MonoGate, ThresholdAtOrBelowMinus100OpensOnAnyNonZeroKey)
{
    for (const float dB : { -100.0f, -140.0f })
    {
        auto gate = makeGate (dB);
        EXPECT_EQ (gate.processSample (1.0f, 0.0f), 0.0f);
        EXPECT_EQ (gate.getState(), closedState);
        gate.processSample (1.0f, 1e-30f);
        EXPECT_GT (gate.getState(), closedState) << dB;
    }
}

TEST (MonoGate, AttackAndReleaseSteps)
{
    const float attack = coefficient (0.01f, 44100.0f);
    const float release = coefficient (10.0f, 44100.0f);

    // First sample above the threshold: state (closed - 1) * c + 1, gain state - closed.
    auto gate = makeGate (-40.0f);
    const float expectedState = (closedState - 1.0f) * attack + 1.0f;
    EXPECT_EQ (gate.processSample (0.5f, 0.5f), (expectedState - closedState) * 0.5f);
    EXPECT_EQ (gate.getState(), expectedState);
    EXPECT_NEAR (gate.getState(), 1.0f - attack, 1e-7f);

    // Fully open, loud key: exactly 1, every sample unchanged.
    openFully (gate);
    for (const float x : { 0.3f, -0.7f, 1.0f, 0.0123f })
        EXPECT_EQ (gate.processSample (x, 1.0f), x);
    EXPECT_EQ (gate.getState(), 1.0f);

    // First sample below the threshold: the gain is the release coefficient.
    EXPECT_EQ (gate.processSample (1.0f, 0.0f), release);
}

TEST (MonoGate, ReleaseReachesOneOverEInItsTime)
{
    auto gate = makeGate (-40.0f, 100.0f);
    openFully (gate);

    float gain = 0.0f;
    for (int i = 0; i < 4410; ++i) // 100 ms at 44100 Hz
        gain = gate.processSample (1.0f, 0.0f);

    EXPECT_NEAR (gain, std::exp (-1.0f), 1e-3f);
}

TEST (MonoGate, FloorLimitsTheGain)
{
    // A release coefficient below 1/2 lets the state settle exactly at the
    // closed value (above 1/2 it stalls a few units in the last place above it).
    auto gate = makeGate (-40.0f, 0.01f, -140.0f);
    ASSERT_LT (coefficient (0.01f, 44100.0f), 0.5f);
    EXPECT_EQ (gate.getFloor(), -100.0f);
    openFully (gate);
    for (int i = 0; i < 20000 && gate.getState() != closedState; ++i)
        gate.processSample (1.0f, 0.0f);
    ASSERT_EQ (gate.getState(), closedState) << "settles at the closed state";
    EXPECT_EQ (gate.processSample (0.9f, 0.0f), 0.0f);

    gate.setFloor (-100.0f); // exactly 0, not 1e-5
    EXPECT_EQ (gate.processSample (1.0f, 0.0f), 0.0f);
    EXPECT_EQ (gate.getFloor(), -100.0f);

    gate.setFloor (-200.0f);
    EXPECT_EQ (gate.getFloor(), -100.0f);

    gate.setFloor (-6.0f);
    EXPECT_NEAR (gate.getFloor(), -6.0f, 1e-5f);
    EXPECT_EQ (gate.processSample (0.5f, 0.0f), toGain (-6.0f) * 0.5f);

    // Above 0 dB the floor holds the gain even when open.
    gate.setFloor (6.0f);
    openFully (gate);
    EXPECT_EQ (gate.processSample (0.5f, 1.0f), toGain (6.0f) * 0.5f);
}

TEST (MonoGate, ResetClosesAndKeepsSettings)
{
    auto gate = makeGate (-30.0f, 25.0f);
    openFully (gate);
    gate.reset();
    EXPECT_EQ (gate.getState(), closedState);
    EXPECT_EQ (gate.getThreshold(), -30.0f);
    EXPECT_EQ (gate.getRelease(), 25.0f);
    EXPECT_EQ (gate.getAttack(), 0.01f);
}

//==============================================================================
namespace
{
void configure (GateBank& bank, float release = 10.0f, float threshold = -40.0f)
{
    bank.setSampleRate (44100.0f);
    bank.setAttack (0.01f);
    bank.setRelease (release);
    bank.setThreshold (threshold);
    bank.setFloor (-140.0f);
}

Buffer loudLeftSilentRight (int length)
{
    Buffer b (2, length);
    b.clear();
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, (i % 2 == 0 ? 0.8f : -0.6f));
    return b;
}
} // namespace

TEST (MonoGate, RestsInSilenceExactlyWhenAZeroKeyChangesNothing)
{
    // From fully open through silence, for short and long releases at the
    // host rate and at four times it: at every step restsInSilence says
    // whether the next zero-key step keeps the state's bits, and the gate
    // comes to rest within the time its release needs to fall by 10^-25
    // and a little more.
    for (const float rate : { 44100.0f, 176400.0f })
    {
        for (const float releaseMs : { 1.0f, 10.0f, 250.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, release " << releaseMs << " ms");
            auto gate = makeGate (-40.0f, releaseMs, -140.0f, 0.01f, rate);
            EXPECT_TRUE (gate.restsInSilence()) << "closed";
            openWide (gate);
            EXPECT_FALSE (gate.restsInSilence()) << "open";

            const auto limit = (long) (80.0 * (double) releaseMs * 0.001 * (double) rate);
            long steps = 0;

            for (; steps < limit; ++steps)
            {
                const auto before = gate.getState();
                const bool rests = gate.restsInSilence();
                ASSERT_EQ (gate.processSample (0.0f, 0.0f), 0.0f);
                ASSERT_EQ (rests, sameBits (gate.getState(), before)) << "step " << steps;

                if (rests)
                    break;
            }

            EXPECT_LT (steps, limit) << "never came to rest";

            // At rest, any amount of silence leaves the state as it is.
            const auto rested = gate.getState();
            for (int i = 0; i < 10000; ++i)
                gate.processSample (0.0f, 0.0f);
            EXPECT_TRUE (sameBits (gate.getState(), rested));

            // A new release time may move it on again; whatever it says holds.
            gate.setRelease (releaseMs * 0.5f);
            const bool rests = gate.restsInSilence();
            gate.processSample (0.0f, 0.0f);
            EXPECT_EQ (rests, sameBits (gate.getState(), rested));
        }
    }
}

TEST (MonoGate, AdvanceInSilenceIsProcessSampleWithZeros)
{
    // Through a whole release into rest, in stretches of many lengths, from
    // fully open and from half open, with the settings changing between
    // stretches: the same state bits as one processSample per sample. At
    // four times 44.1 kHz the gate closes slowly; at 7 Hz its coefficients
    // are near 0 and it drops to the closed state within a few steps.
    const int stretches[] { 1, 1, 2, 3, 7, 64, 1000, 4096, 40000 };

    for (const auto& [rate, start] : { std::pair { 176400.0f, 1.0f }, { 176400.0f, 0.5f }, { 7.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz from " << start);
        auto stepped = makeGate (-40.0f, 5.0f, -140.0f, 0.01f, rate);
        openWide (stepped);
        if (start < 1.0f)
            for (int i = 0; i < 1000 && stepped.getState() > start; ++i)
                stepped.processSample (0.0f, 0.0f);
        auto advanced = stepped;

        for (int round = 0; round < 40; ++round)
        {
            const auto n = stretches[(size_t) round % std::size (stretches)];
            for (int i = 0; i < n; ++i)
                stepped.processSample (0.0f, 0.0f);
            advanced.advanceInSilence (n);
            ASSERT_TRUE (sameBits (advanced.getState(), stepped.getState())) << "round " << round;

            if (round % 5 == 4)
                for (auto* gate : { &stepped, &advanced })
                {
                    gate->setRelease (1.0f + (float) round);
                    gate->setSampleRate (round % 10 == 4 ? rate / 4.0f : rate);
                }
        }

        EXPECT_TRUE (advanced.restsInSilence());
    }
}

TEST (GateBank, LinkedGatesMoveTogether)
{
    GateBank bank;
    configure (bank);
    bank.setLinked (true);
    auto buffer = loudLeftSilentRight (64);
    const auto input = buffer;
    bank.process (buffer, buffer);

    ASSERT_EQ (bank.getGates().size(), 2);
    EXPECT_EQ (bank.getGates().getUnchecked (0)->getState(), 1.0f);
    EXPECT_EQ (bank.getGates().getUnchecked (1)->getState(), bank.getGates().getUnchecked (0)->getState());

    // Compare with one gate run on the left channel: the left output is that gate's.
    auto reference = makeGate (-40.0f);
    for (int i = 0; i < 64; ++i)
    {
        const auto x = input.getSample (0, i);
        ASSERT_EQ (buffer.getSample (0, i), reference.processSample (x, x)) << i;
    }
}

TEST (GateBank, UnlinkedGatesFollowTheirOwnChannel)
{
    GateBank bank;
    configure (bank);
    bank.setLinked (false);
    auto buffer = loudLeftSilentRight (64);
    bank.process (buffer, buffer);

    EXPECT_EQ (bank.getGates().getUnchecked (0)->getState(), 1.0f);
    EXPECT_EQ (bank.getGates().getUnchecked (1)->getState(), closedState);
}

TEST (GateBank, LinkedKeyIsTheLargestMagnitudeOfTheUnprocessedKey)
{
    // A separate key buffer: the right channel of the key is loud, the signal is
    // in the left. Linked, the left channel opens; a key flagged clear never opens.
    GateBank bank;
    configure (bank);
    Buffer signal (2, 32), key (2, 32);
    signal.clear();
    key.clear();
    for (int i = 0; i < 32; ++i)
    {
        signal.setSample (0, i, 0.5f);
        key.setSample (1, i, -0.9f);
    }
    bank.process (signal, key);
    EXPECT_EQ (signal.getSample (0, 31), 0.5f);

    GateBank quiet;
    configure (quiet);
    Buffer clearKey (2, 32);
    clearKey.clear();
    Buffer loud (2, 32);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            loud.setSample (c, i, 1.0f);
    quiet.process (loud, clearKey);
    EXPECT_EQ (loud.getSample (0, 31), 0.0f);
    EXPECT_EQ (quiet.getGates().getUnchecked (1)->getState(), closedState);
}

TEST (GateBank, SettingsPushedOnlyAfterAChange)
{
    GateBank bank;
    configure (bank);

    // Open then close the gates so both detectors have computed their coefficients.
    auto buffer = loudLeftSilentRight (16);
    bank.process (buffer, buffer);
    Buffer quiet (2, 16);
    quiet.clear();
    bank.process (quiet, quiet);

    const auto& gates = bank.getGates();
    auto anyDirty = [&gates]
    {
        for (auto* g : gates)
            if (g->getAttackDetector().isDirty() || g->getReleaseDetector().isDirty())
                return true;
        return false;
    };
    ASSERT_FALSE (anyDirty());
    ASSERT_FALSE (bank.hasPendingSettings());

    // The chain's pattern: every setter, every block, unchanged values.
    Buffer empty (2, 0);
    configure (bank);
    bank.setLinked (false);
    bank.setLinked (true);
    EXPECT_FALSE (bank.hasPendingSettings());
    bank.process (empty, empty);
    EXPECT_FALSE (anyDirty()) << "nothing pushed";

    // Only the release changes: every gate gets all settings, both detectors dirty.
    configure (bank, 20.0f);
    EXPECT_TRUE (bank.hasPendingSettings());
    bank.process (empty, empty);
    EXPECT_FALSE (bank.hasPendingSettings());
    for (auto* g : gates)
    {
        EXPECT_TRUE (g->getAttackDetector().isDirty());
        EXPECT_TRUE (g->getReleaseDetector().isDirty());
        EXPECT_EQ (g->getRelease(), 20.0f);
        EXPECT_EQ (g->getSampleRate(), 44100.0f);
        EXPECT_EQ (g->getAttack(), 0.01f);
        EXPECT_EQ (g->getThreshold(), -40.0f);
        EXPECT_EQ (g->getFloor(), -100.0f);
    }

    // NaN always differs.
    bank.setThreshold (std::nanf (""));
    bank.process (empty, empty);
    bank.setThreshold (std::nanf (""));
    EXPECT_TRUE (bank.hasPendingSettings());
}

TEST (GateBank, ChannelCountChangeRecreatesClosedGates)
{
    GateBank bank;
    configure (bank);
    auto stereo = loudLeftSilentRight (64);
    bank.process (stereo, stereo);
    ASSERT_EQ (bank.getGates().getUnchecked (0)->getState(), 1.0f);

    Buffer mono (1, 4);
    for (int i = 0; i < 4; ++i)
        mono.setSample (0, i, 0.5f);
    bank.process (mono, mono);
    ASSERT_EQ (bank.getGates().size(), 1);

    // A new, closed gate: the first loud sample passes with 1 - attack, not 1.
    auto reference = makeGate (-40.0f);
    EXPECT_EQ (mono.getSample (0, 0), reference.processSample (0.5f, 0.5f));
    EXPECT_LT (mono.getSample (0, 0), 0.5f);
}

TEST (GateBank, EmptyBuffersStillPrepareGates)
{
    GateBank bank;
    configure (bank, 30.0f, -12.0f);

    Buffer noChannels;
    bank.process (noChannels, noChannels);
    EXPECT_TRUE (bank.getGates().isEmpty());
    EXPECT_TRUE (bank.hasPendingSettings()) << "kept for the next buffer with channels";

    Buffer noSamples (3, 0);
    bank.process (noSamples, noSamples);
    ASSERT_EQ (bank.getGates().size(), 3);
    EXPECT_FALSE (bank.hasPendingSettings());
    for (auto* g : bank.getGates())
    {
        EXPECT_EQ (g->getState(), closedState);
        EXPECT_EQ (g->getThreshold(), -12.0f);
        EXPECT_EQ (g->getRelease(), 30.0f);
    }

    // Open them, then an empty buffer of another channel count recreates them closed.
    Buffer loud (3, 64);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            loud.setSample (c, i, 1.0f);
    bank.process (loud, loud);
    ASSERT_EQ (bank.getGates().getUnchecked (2)->getState(), 1.0f);

    Buffer twoEmpty (2, 0);
    bank.process (twoEmpty, twoEmpty);
    ASSERT_EQ (bank.getGates().size(), 2);
    EXPECT_EQ (bank.getGates().getUnchecked (0)->getState(), closedState);
    EXPECT_EQ (bank.getGates().getUnchecked (0)->getThreshold(), -12.0f);
}
