// The gate bank's linked processing against gates driven one sample and one
// channel at a time through MonoGate::processSample, bit for bit: over chunk
// boundaries, after unlinked blocks that leave the gates different, with
// settings that give coefficients outside 0..1, and with hostile samples.
#include <dsp/dynamics/GateBank.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>
#include <TestHelpers.h>

namespace
{
using DSP::Dynamics::Templates::MonoGate;
using TestHelpers::sameBits;

// The settings table fills this by position, so the field order matters: rate in Hz, attack and
// release in milliseconds, threshold and floor in dB.
struct GateSettings
{
    float rate, attack, release, threshold, floor;
};

// Per-sample model: one gate per channel, keyed by the largest magnitude
// across the unprocessed channels (NaN never wins) or by its own channel.
struct Model
{
    // Kept between calls, so each gate carries its state from block to block, and the test can
    // compare that state with the bank's after every block.
    std::vector<std::unique_ptr<MonoGate>> gates;

    // Works in place: the samples in the buffer are both the signal and the key, and are
    // overwritten with the gated result.
    void process (juce::AudioBuffer<float>& buffer, const GateSettings& s, bool linked)
    {
        const auto channels = (size_t) buffer.getNumChannels();

        // A new channel count starts over with closed gates, as the bank does. With a fresh model
        // this happens at the first block.
        if (gates.size() != channels)
        {
            gates.clear();
            for (size_t j = 0; j < channels; ++j)
            {
                gates.push_back (std::make_unique<MonoGate>());
                gates.back()->reset();
            }
        }

        for (auto& g : gates)
        {
            g->setSampleRate (s.rate);
            g->setAttack (s.attack);
            g->setRelease (s.release);
            g->setThreshold (s.threshold);
            g->setFloor (s.floor);
        }

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Starting at 0 and asking whether key is less than the magnitude skips NaN, because
            // that comparison is then false. Samples 0.2, NaN and -0.7 give 0.7; if all are NaN
            // the key stays 0.
            float key = 0.0f;
            for (size_t j = 0; j < channels; ++j)
                if (key < std::abs (buffer.getSample ((int) j, i)))
                    key = std::abs (buffer.getSample ((int) j, i));

            // A separate loop, because the key must cover all channels before the first gate runs.
            // In one merged loop, gate 0 would see only its own channel.
            for (size_t j = 0; j < channels; ++j)
            {
                const auto x = buffer.getSample ((int) j, i);
                buffer.setSample ((int) j, i, gates[j]->processSample (x, linked ? key : x));
            }
        }
    }
};

void fill (juce::AudioBuffer<float>& buffer, std::mt19937& rng, bool hostile)
{
    // The last entry is finite but near the largest float, about 3.4e38, so merely doubling it
    // overflows.
    const float specials[] { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             0.0f,
                             -0.0f,
                             3.0e38f };
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Holds for about 100 samples on average, as each sample has a 1 in 100 chance of a new level.
    // At level 0 the product with a negative factor is -0.0, so silences hold zeros of both signs.
    float level = 0.5f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Bursts and silences, so the gate opens, settles and closes.
        if (unit (rng) < 0.01f)
            level = unit (rng) < 0.5f ? 0.0f : unit (rng);

        // Scaling by 5.99 rather than 6 keeps the index within 0 to 5 even if the draw rounds up
        // to 1; a draw of 0.9 gives 5.39, so entry 5.
        for (int j = 0; j < buffer.getNumChannels(); ++j)
            buffer.setSample (j, i,
                              hostile && unit (rng) < 0.02f ? specials[(size_t) (unit (rng) * 5.99f)]
                                                            : level * (unit (rng) * 2.0f - 1.0f));
    }
}
} // namespace

TEST (GateBankLinkedPath, MatchesPerSampleGatesBitForBit)
{
    // A coefficient is exp (-1000 / (ms * rate)). Release -5 at 44100 gives exp (0.0045), about
    // 1.0045; rate 0 gives exp (-infinity), which is 0.
    const GateSettings settings[] {
        { 176400.0f, 0.01f, 10.0f, -40.0f, -140.0f },
        { 44100.0f, 1.0f, 3.0f, -12.0f, -6.0f },
        { 44100.0f, 0.01f, -5.0f, -20.0f, -140.0f }, // release coefficient above 1
        { 0.0f, 0.01f, 10.0f, -90.0f, -140.0f },     // coefficients of 0
        { 48000.0f, std::numeric_limits<float>::quiet_NaN(), 10.0f, -30.0f, 0.0f },
    };
    // One generator with a fixed seed runs through all cases, so adding a row or reordering the
    // loops changes the data of the cases after it.
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> lengths (0, 700);

    for (const auto& s : settings)
    {
        for (int channels = 1; channels <= 4; ++channels)
        {
            for (const bool hostile : { false, true })
            {
                SCOPED_TRACE (testing::Message()
                              << "release " << s.release << " channels " << channels << " hostile " << hostile);
                DSP::Dynamics::GateBank bank;
                Model model;

                // Blocks 2, 8, 14 and 20 are the unlinked ones, so the linked path is run both
                // from equal gates and from gates left apart.
                for (int block = 0; block < 24; ++block)
                {
                    // Every sixth block unlinked: the gates then part ways.
                    const bool linked = block % 6 != 2;
                    juce::AudioBuffer<float> buffer (channels, lengths (rng));
                    fill (buffer, rng, hostile);
                    // Must be copied before the bank runs, since the bank overwrites buffer in
                    // place.
                    juce::AudioBuffer<float> expected (buffer);

                    bank.setSampleRate (s.rate);
                    bank.setAttack (s.attack);
                    bank.setRelease (s.release);
                    bank.setThreshold (s.threshold);
                    bank.setFloor (s.floor);
                    bank.setLinked (linked);
                    bank.process (buffer, buffer);
                    model.process (expected, s, linked);

                    for (int j = 0; j < channels; ++j)
                    {
                        // Comparing states also covers empty blocks and silent stretches, where
                        // the output shows nothing. Bits are compared because NaN never equals
                        // itself and 0.0 equals -0.0.
                        ASSERT_TRUE (sameBits (bank.getGates()[j]->getState(), model.gates[(size_t) j]->getState()))
                            << "block " << block << " channel " << j;

                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            ASSERT_TRUE (sameBits (buffer.getSample (j, i), expected.getSample (j, i)))
                                << "block " << block << " channel " << j << " sample " << i << ": "
                                << buffer.getSample (j, i) << " vs " << expected.getSample (j, i);
                    }
                }
            }
        }
    }
}

// The bank vouches for gains within 0..1 only after the linked path with a
// floor gain of at most 1; gated samples then never grow in magnitude.
TEST (GateBankLinkedPath, ReportsGainsWithinUnityOnlyWhenTheyAre)
{
    struct Case
    {
        bool linked;
        float floorDb;
        bool expected;
    };
    // A floor of 6 dB is a gain of about 2, hence false. The last row is false merely for being
    // unlinked, though its floor gain is 0: false means no promise, not that a gain exceeded 1.
    const Case cases[] {
        { true, -140.0f, true },
        { true, 0.0f, true },
        { true, 6.0f, false },
        { false, -140.0f, false },
    };

    std::mt19937 rng (23);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "linked " << c.linked << ", floor " << c.floorDb << " dB");
        DSP::Dynamics::GateBank bank;
        bank.setSampleRate (44100.0f);
        bank.setAttack (0.01f);
        bank.setRelease (10.0f);
        bank.setThreshold (-30.0f);
        bank.setFloor (c.floorDb);
        bank.setLinked (c.linked);

        juce::AudioBuffer<float> buffer (2, 2000);
        // Without hostile samples, as a NaN would fail the magnitude comparison below whatever the
        // gain.
        fill (buffer, rng, false);
        const juce::AudioBuffer<float> input (buffer);
        bank.process (buffer, input);
        EXPECT_EQ (bank.lastGainsWithinUnity(), c.expected);

        if (bank.lastGainsWithinUnity())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // Equality is allowed because a gain may be exactly 1, as with the 0 dB floor.
                    // Rounding cannot break the bound: a product with a gain of at most 1 never
                    // rounds past the input's magnitude.
                    ASSERT_LE (std::abs (buffer.getSample (ch, i)), std::abs (input.getSample (ch, i)));
                }
        }
    }
}
