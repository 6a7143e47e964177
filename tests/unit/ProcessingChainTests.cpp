/*
 * Runs blocks of audio through the processor and compares the result with ChainModel, a plain
 * per-sample version of the same steps, or with properties the split into Pops and Ghosts must
 * have. Plugin sets parameters by ID and processes in place; the model is then given
 * Plugin::current(), so both sides work from the values the parameters really hold. Gates and
 * interpolators carry state from block to block, so both sides need the same prepare calls and the
 * same blocks in the same order. The material comes from generators with fixed seeds, and outputs
 * are mostly compared by their bits, not within a tolerance.
 */
#include <PluginProcessor.h>
#include <dsp/CatmullRomInterpolator.h>
#include <dsp/dynamics/MonoGate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>
#include <InstructionSets.h>
#include <TestHelpers.h>

namespace
{
using Buffer = juce::AudioBuffer<float>;
using DSP::Dynamics::Templates::MonoGate;

// The state of a fully closed gate, which is tiny but not zero. The gain is the state less this
// value; an open state of 1 stays exactly 1 after the subtraction because 1e-25 is far below a
// float's resolution there.
constexpr float closedState = 1e-25f;
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using TestHelpers::sameBits;

// The product is formed in float and the power in double, then rounded once; moving either step to
// the other precision could change the last bit. Values of -100 dB and below give exactly 0, and 0
// dB gives exactly 1. As an example, -43 dB gives about 0.0071.
float toGain (float dB) { return dB > -100.0f ? (float) std::pow (10.0, (double) (dB * 0.05f)) : 0.0f; }

// A rational curve close to tanh, worked out in double and rounded once at the end. At 3 it gives
// 3 * 36 / 108 = 1, so it meets the flat parts without a step; at 1 it gives 28 / 36, about 0.78.
// NaN fails both comparisons and passes through the formula.
float clipped (float x)
{
    const auto d = (double) x;
    if (d < -3.0)
        return -1.0f;
    if (d > 3.0)
        return 1.0f;
    return (float) (d * (d * d + 27.0) / (9.0 * d * d + 27.0));
}

// AudioBuffer::applyGain on one sample.
float gained (float x, float gain) { return gain == 1.0f ? x : gain == 0.0f ? 0.0f : x * gain; }

// Trim, threshold and boost are in dB, release is in milliseconds, Pops and Ghosts are linear
// gains. The defaults equal the parameters' own defaults. The order of the fields matters, since
// Plugin::current() fills them by position.
struct Settings
{
    bool bypass = false;
    bool hq = true;
    float trimIn = 0.0f;
    float threshold = -40.0f;
    float release = 10.0f;
    float pops = 1.0f;
    float ghosts = 1.0f;
    float boost = 0.0f;
    bool clip = true;
};

// The processor with its parameters reachable by ID.
struct Plugin
{
    // Constructed but not prepared: each test calls prepareToPlay itself, with the rate and block
    // size it needs.
    QuillanthorpeAudioProcessor processor;
    juce::MidiBuffer midi;

    // Finds a parameter by both type and ID. The reference points into the processor and lives as
    // long as this Plugin.
    template <typename Parameter>
    Parameter& parameter (const char* id)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<Parameter*> (p))
                if (withId->paramID == id)
                    return *withId;
        // Reached for an unknown ID and also for a known one asked for as the wrong type, since
        // the cast then fails. The exception ends the test with the ID in its message.
        throw std::runtime_error (id);
    }

    juce::AudioParameterFloat& floatParameter (const char* id) { return parameter<juce::AudioParameterFloat> (id); }
    juce::AudioParameterBool& boolParameter (const char* id) { return parameter<juce::AudioParameterBool> (id); }

    // Assigning to a JUCE parameter stores a normalised value, so what is read back may differ
    // from s by a rounding. Nothing reaches the chain here: the processor picks the values up in
    // prepareToPlay or at a later block.
    void apply (const Settings& s)
    {
        boolParameter ("bypassed") = s.bypass;
        boolParameter ("hq") = s.hq;
        floatParameter ("trimInput") = s.trimIn;
        floatParameter ("gateThr") = s.threshold;
        floatParameter ("gateRel") = s.release;
        floatParameter ("mixPops") = s.pops;
        floatParameter ("mixGhosts") = s.ghosts;
        floatParameter ("trimOut") = s.boost;
        boolParameter ("clipOutput") = s.clip;
    }

    // The values as the processor reads them (after the parameters' own rounding).
    Settings current()
    {
        // Positional, so this order has to stay that of the fields in Settings; two swapped floats
        // would compile without complaint.
        return { boolParameter ("bypassed").get(),   boolParameter ("hq").get(),
                 floatParameter ("trimInput").get(), floatParameter ("gateThr").get(),
                 floatParameter ("gateRel").get(),   floatParameter ("mixPops").get(),
                 floatParameter ("mixGhosts").get(), floatParameter ("trimOut").get(),
                 boolParameter ("clipOutput").get() };
    }

    void process (Buffer& buffer) { processor.processBlock (buffer, midi); }
};

/* An independent model of the chain: resample up, trim, split with a linked
   gate into Pops and Ghosts, mix, boost, clip, resample down, every step
   written out per sample in single precision. It uses the plug-in's gate and
   interpolator classes as building blocks, nothing else. It processes every
   block that is not bypassed or empty, silent or not: the processor may skip
   silence only where that gives the same result. */
class ChainModel
{
public:
    // Brings the model back to silence at a new rate. Existing gates are reset rather than
    // removed, and the rate is only stored, as process() hands it to the gates on every block.
    void prepare (double rate)
    {
        hostRate = rate;
        for (auto& i : up)
            i.reset();
        for (auto& i : down)
            i.reset();
        for (auto& gate : gates)
            gate->reset();
        // Zero is never a real factor, so the next processed block has to set the down
        // interpolators' position again.
        downFactor = 0;
    }

    // Works in place on the buffer, one step of the chain after another. The gains are cleared
    // before the early return, so after a bypassed or empty block they are empty instead of left
    // over from an earlier one.
    void process (Buffer& buffer, const Settings& s)
    {
        gains.clear();
        const int channels = buffer.getNumChannels();
        const int n = buffer.getNumSamples();

        // Returns before looking at the channel count or the factor. A skipped block with other
        // channels or another HQ setting therefore leaves interpolators and gates untouched, as is
        // required of the processor too.
        if (s.bypass || n == 0)
            return;

        // With HQ on, a block of 64 samples becomes 256 work samples; with HQ off the two lengths
        // are equal.
        const int factor = s.hq ? 4 : 1;
        const int m = n * factor;

        // A new channel count starts every interpolator afresh, and the new down interpolators
        // then need their position set as after prepare().
        if ((int) up.size() != channels)
        {
            up.assign ((size_t) channels, {});
            down.assign ((size_t) channels, {});
            downFactor = 0;
        }

        // Every output of the down direction reads `factor` new work samples,
        // the first one too.
        if (downFactor != factor)
        {
            for (auto& i : down)
                i.setPosition ((double) factor);
            downFactor = factor;
        }

        if ((int) gates.size() != channels)
        {
            // All gates are replaced, not just the added ones, so every channel starts closed
            // again after a change in the channel count.
            gates.clear();
            for (int c = 0; c < channels; ++c)
                gates.push_back (std::make_unique<MonoGate>());
        }

        for (auto& gate : gates)
        {
            // Set on every block because HQ, release and threshold may all have moved since the
            // last one. At a host rate of 44100 with HQ on, the gates run at 176400. The attack of
            // 0.01 ms and the floor of -140 dB are fixed, with no parameter behind them.
            gate->setSampleRate ((float) (hostRate * factor));
            gate->setAttack (0.01f);
            gate->setRelease (s.release);
            gate->setThreshold (s.threshold);
            gate->setFloor (-140.0f);
        }

        // Up and trim.
        std::vector<std::vector<float>> w ((size_t) channels, std::vector<float> ((size_t) m));
        for (int c = 0; c < channels; ++c)
        {
            // The ratio counts input samples per output sample: 0.25 with HQ on, so m outputs take
            // in the block's n inputs.
            up[(size_t) c].process (1.0 / factor, buffer.getReadPointer (c), w[(size_t) c].data(), m);
            if (s.trimIn != 0.0f)
                for (auto& x : w[(size_t) c])
                    x = gained (x, toGain (s.trimIn));
        }

        // Gate, split, mix, boost, clip.
        for (int i = 0; i < m; ++i)
        {
            // The key is the largest magnitude over all channels at this instant. Every gate gets
            // the same key, so the channels open and close together and the stereo image holds. A
            // NaN fails the comparison and leaves the key as it was.
            float key = 0.0f;
            for (int c = 0; c < channels; ++c)
            {
                const auto a = std::abs (w[(size_t) c][(size_t) i] * -1.0f);
                if (key < a)
                    key = a;
            }

            for (int c = 0; c < channels; ++c)
            {
                auto& x = w[(size_t) c][(size_t) i];
                // The gate is fed the inverted sample, so adding x leaves the part it held back,
                // and subtracting that from x leaves the part it let through. For x = 0.5 an open
                // gate gives -0.5, so ghosts = 0 and pops = 0.5; a closed one gives zero, so
                // ghosts = 0.5 and pops = 0. Writing x * gain directly would round differently at
                // gains in between.
                const float negG = gates[(size_t) c]->processSample (x * -1.0f, key);
                const float ghosts = negG + x;
                const float pops = (ghosts * -1.0f) + x;
                float out = gained (ghosts, s.ghosts) + gained (pops, s.pops);
                // Boost comes before the clipper, so it drives the signal into the curve, and with
                // Clip on the result still stays within -1 to 1.
                if (s.boost != 0.0f)
                    out = gained (out, toGain (s.boost));
                if (s.clip)
                    out = clipped (out);
                x = out;
            }

            // Gate 0 can speak for all of them because they share key and settings. Taking off the
            // closed state makes a gate at rest read exactly 0. There is one entry per work
            // sample, so with HQ on output sample i lies around entry 4 * i.
            gains.push_back (std::max (gates[0]->getState() - closedState, 0.0f));
        }

        // Each output uses up `factor` work samples, so n outputs take in all m of them and write
        // over the input.
        for (int c = 0; c < channels; ++c)
            down[(size_t) c].process ((double) factor, w[(size_t) c].data(), buffer.getWritePointer (c), n);
    }

    // Gate 0's gain at each work sample of the last block, and its state.
    std::vector<float> gains;
    // Before the first processed block there are no gates, and the answer is the closed state they
    // would start in.
    float gateState() const { return gates.empty() ? closedState : gates[0]->getState(); }

private:
    double hostRate = 44100.0;
    int downFactor = 0;
    // One of each per channel. They keep the last samples of a block for the next, which is why
    // both sides must be given the same sequence of blocks.
    std::vector<DSP::CatmullRomInterpolator> up, down;
    std::vector<std::unique_ptr<MonoGate>> gates;
};

// Drum-like test material: hits of one polarity each, decaying, over a quiet
// noise bed, after an optional quiet lead-in.
Buffer drums (int channels, int n, std::mt19937& rng, float hitLevel = 0.9f, float bedLevel = 0.002f, int leadIn = 0)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> gap (50, 400);
    Buffer b (channels, n);
    // The first hit falls 12 to 100 samples after the lead-in, and later ones follow 50 to 400
    // samples apart.
    int nextHit = leadIn + gap (rng) / 4;
    float envelope = 0.0f;
    float polarity = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        if (i == nextHit)
        {
            envelope = hitLevel;
            // Drawn once per hit and shared by all channels, so within a hit the samples keep one
            // sign apart from the quiet bed.
            polarity = noise (rng) < 0.0f ? -1.0f : 1.0f;
            nextHit += gap (rng);
        }
        // The level halves about every 23 samples, so hits can decay through the gate's threshold
        // before the next one arrives.
        envelope *= 0.97f;
        // The noise only varies a sample between half and all of the envelope. No peak exceeds
        // 0.97 * hitLevel + bedLevel, which for a level of 0.7 is about 0.68.
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, polarity * envelope * (0.75f + 0.25f * noise (rng)) + bedLevel * noise (rng));
    }
    return b;
}

// Comparing bits tells +0 from -0 and lets equal NaNs match, neither of which == would do. A
// failed ASSERT leaves only this function, so callers with a loop check HasFatalFailure
// themselves.
void expectSameBits (const Buffer& actual, const Buffer& expected, const char* what)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels()) << what;
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << what;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_TRUE (sameBits (actual.getSample (c, i), expected.getSample (c, i)))
                << what << ": channel " << c << " sample " << i << ": " << actual.getSample (c, i) << " vs "
                << expected.getSample (c, i);
}

// Both mix gains at 1, all levels at 0 dB and Clip off, so that the split itself is what a test
// sees. HQ is off unless asked for, unlike in the defaults of Settings.
Settings plain (bool hq = false)
{
    Settings s;
    s.hq = hq;
    s.clip = false;
    return s;
}
} // namespace

// One processor and one model live through all 160 blocks, so a state that drifts apart in one
// block shows in a later one even if that block's own output agreed.
TEST (ProcessingChain, MatchesReferenceModelBitForBit)
{
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        // Seeded inside the lambda, so each instruction set is given the same settings and
        // signals.
        std::mt19937 rng (2024);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> lengths (1, 700);
        auto chance = [&] (float p)
        {
            return unit (rng) < p;
        };

        Plugin plugin;
        ChainModel model;
        plugin.apply ({});
        plugin.processor.prepareToPlay (44100.0, 512);
        model.prepare (44100.0);

        Settings s;
        int channels = 2;

        for (int block = 0; block < 160; ++block)
        {
            // HQ is toggled and otherwise carried over, as is the channel count below; the
            // remaining settings are drawn anew for each block.
            if (chance (0.3f))
                s.hq = ! s.hq;
            s.bypass = chance (0.05f);
            // Exact 0 dB is given a share of its own because it takes a different branch from
            // other values, and a random draw would hardly ever hit it.
            s.trimIn = chance (0.3f) ? 0.0f : unit (rng) * 24.0f - 12.0f;
            s.threshold = unit (rng) * -80.0f;
            s.release = 1.0f + unit (rng) * 249.0f;
            // The gain is 1 in 30 % of blocks and 0 in 0.7 * 0.2 = 14 %, the two values that
            // gained() treats specially; the rest are random.
            s.pops = chance (0.3f) ? 1.0f : chance (0.2f) ? 0.0f : unit (rng);
            s.ghosts = chance (0.3f) ? 1.0f : chance (0.2f) ? 0.0f : unit (rng);
            s.boost = chance (0.4f) ? 0.0f : unit (rng) * 24.0f;
            s.clip = chance (0.6f);
            // The cast cuts 0 to 3.99 down to 0 to 3, so there are 1 to 4 channels.
            if (chance (0.05f))
                channels = 1 + (int) (unit (rng) * 3.99f);

            // About one block in twenty is empty, and lengths go up to 700 although prepareToPlay
            // announced 512.
            const int n = chance (0.05f) ? 0 : lengths (rng);
            auto input = drums (channels, n, rng, 0.2f + unit (rng));
            if (chance (0.15f))
                input.clear();
            else if (chance (0.25f)) // cut off hard: digital silence to the block's end
                for (int c = 0; c < channels; ++c)
                    for (int i = (int) (unit (rng) * (float) n); i < n; ++i)
                        input.setSample (c, i, 0.0f);

            // The settings go to the parameters first; the model is then given what the parameters
            // return, not s, so rounding in the parameters cannot make the two differ.
            plugin.apply (s);
            auto actual = input;
            auto expected = input;
            plugin.process (actual);
            model.process (expected, plugin.current());

            SCOPED_TRACE (testing::Message()
                          << "block " << block << " hq " << s.hq << " channels " << channels << " n " << n);
            expectSameBits (actual, expected, "output");
            // Without this the loop would carry on after a mismatch and report every following
            // block as well.
            if (HasFatalFailure())
                return;
        }
    });
}

namespace
{
// The signals the shortcut's edges are tried with.
enum class Material
{
    drums,            // loud hits and quiet notes
    negativeZeros,    // drums with -0 samples and runs of -0
    beyondTheKnee,    // drums six times too loud: the clipper's flat parts
    nearTheTameLimit, // drums with spikes of +-1e30 (still tame) and +-3e30 (not)
    nonFinite,        // drums with infinities and NaN now and then
    tinyTails         // a loud burst, then noise of 1e-17 while the gate closes
};

// Overwrites chosen samples of the drum signal. The choice depends on the index alone, so a spike
// or a run of zeros falls on the same samples in every channel.
Buffer material (Material kind, int channels, int n, std::mt19937& rng)
{
    auto b = drums (channels, n, rng);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            auto x = b.getSample (c, i);

            switch (kind)
            {
                case Material::drums: break;
                // Every seventh sample, plus runs of 64 samples out of each 320, so both lone
                // negative zeros and whole blocks of them occur.
                case Material::negativeZeros: x = (i % 7 == 3 || (i / 64) % 5 == 2) ? -0.0f : x; break;
                case Material::beyondTheKnee: x *= 6.0f; break;
                case Material::nearTheTameLimit:
                    // The periods share no factor with each other or with the block sizes used, so
                    // spikes move through all positions within a block. Where two patterns meet,
                    // the first condition wins.
                    x = i % 997 == 5 ? 1.0e30f : i % 991 == 7 ? -1.0e30f : i % 2003 == 11 ? 3.0e30f : x;
                    break;
                case Material::nonFinite:
                    x = i % 1499 == 13 ? infinity : i % 1777 == 17 ? -infinity : i % 1901 == 19 ? quietNaN : x;
                    break;
                // Cycles of 300 loud samples and 700 tiny ones. The fraction holds the loud part
                // under 0.5 while lifting quiet samples: 0.9 becomes 0.45 and 0.002 becomes nearly
                // 0.01.
                case Material::tinyTails: x = i % 1000 < 300 ? 0.5f * x / (std::abs (x) + 0.1f) : x * 1.0e-17f; break;
            }

            b.setSample (c, i, x);
        }

    return b;
}

struct EdgeCase
{
    const char* name;
    Material kind;
    Settings settings;
    std::vector<int> blocks; // repeated to cover the stream
    // When set, this takes the place of the hq value in settings: on for even blocks, off for odd
    // ones.
    bool switchHqEveryBlock = false;
};

// Settings away from the defaults, one change after another.
struct Changed
{
    // Starts from the defaults of Settings. Each setter returns the object itself, so calls can be
    // chained within one expression, and the conversion at the end copies the result out before
    // the temporary is gone.
    Settings s;

    Changed& hq (bool on) { return s.hq = on, *this; }
    Changed& trimIn (float dB) { return s.trimIn = dB, *this; }
    Changed& pops (float gain) { return s.pops = gain, *this; }
    Changed& ghosts (float gain) { return s.ghosts = gain, *this; }
    Changed& boost (float dB) { return s.boost = dB, *this; }
    Changed& clip (bool on) { return s.clip = on, *this; }
    operator Settings() const { return s; }
};

// clang-format off
const std::vector<EdgeCase>& edgeCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<EdgeCase> cases {
        { "defaults, blocks of 64",                  Material::drums,            {},                                      { 64 } },
        { "blocks of 1",                             Material::drums,            {},                                      { 1 } },
        { "blocks of 3",                             Material::drums,            {},                                      { 3 } },
        { "blocks of 4096",                          Material::drums,            {},                                      { 4096 } },
        { "irregular blocks",                        Material::drums,            {},                                      { 1, 333, 2, 17, 4000, 5, 64, 129 } },
        { "HQ switched every block",                 Material::drums,            {},                                      { 100, 37, 512 }, true },
        { "+0 and -0 samples",                       Material::negativeZeros,    {},                                      { 64, 7 } },
        { "-0 samples, Pops and Ghosts at 0",        Material::negativeZeros,    Changed {}.pops (0.0f).ghosts (0.0f),    { 64 } },
        { "outputs of -0 as the gate closes",        Material::tinyTails,        Changed {}.pops (1e-30f).ghosts (1e-30f), { 64, 5 } },
        { "outputs of -0, Clip off",                 Material::tinyTails,        Changed {}.pops (1e-30f).ghosts (1e-30f).clip (false), { 512 } },
        { "tiny gains",                              Material::drums,            Changed {}.pops (1e-30f).ghosts (1e-30f).clip (false), { 256, 3 } },
        { "beyond the clipper's knee, Boost 24 dB",  Material::beyondTheKnee,    Changed {}.boost (24.0f),                { 512 } },
        { "beyond the knee, Clip off",               Material::beyondTheKnee,    Changed {}.clip (false),                 { 512, 5 } },
        { "Pops at 0",                               Material::drums,            Changed {}.pops (0.0f),                  { 200 } },
        { "Ghosts at 0",                             Material::drums,            Changed {}.ghosts (0.0f),                { 200 } },
        { "spikes of 1e30 and 3e30, Boost, Clip off", Material::nearTheTameLimit, Changed {}.boost (24.0f).clip (false), { 512, 1 } },
        { "spikes of 1e30 and 3e30",                 Material::nearTheTameLimit, {},                                      { 128 } },
        { "HQ off, irregular blocks, Boost and Trim", Material::drums,           Changed {}.hq (false).boost (6.0f).trimIn (4.5f), { 1, 333, 2, 4096 } },
    };
    return cases;
}
// clang-format on

// The case through the processor and the model, block by block.
void expectTheModelsBits (const EdgeCase& c, int total)
{
    // Seeded afresh in each call, so cases with the same kind of material hear the same signal and
    // differ only in settings and blocks.
    std::mt19937 rng (77);
    const auto input = material (c.kind, 2, total, rng);

    Plugin plugin;
    ChainModel model;
    auto s = c.settings;
    plugin.apply (s);
    // 4096 is the largest block in the case table; a case with longer blocks would go beyond what
    // is announced here.
    plugin.processor.prepareToPlay (44100.0, 4096);
    model.prepare (44100.0);

    for (int start = 0, b = 0; start < total; ++b)
    {
        // The block list is walked round and round and the last block is cut to fit: 20000 samples
        // in blocks of 4096 end with one of 3616.
        const auto n = std::min (c.blocks[(size_t) b % c.blocks.size()], total - start);

        if (c.switchHqEveryBlock)
            s.hq = b % 2 == 0;

        plugin.apply (s);
        // Both sides write over their input, so each gets its own copy of the stretch.
        Buffer actual (2, n), expected (2, n);

        for (int ch = 0; ch < 2; ++ch)
        {
            actual.copyFrom (ch, 0, input, ch, start, n);
            expected.copyFrom (ch, 0, input, ch, start, n);
        }

        plugin.process (actual);
        model.process (expected, plugin.current());
        SCOPED_TRACE (testing::Message() << "block " << b << " at " << start);
        expectSameBits (actual, expected, c.name);

        if (testing::Test::HasFatalFailure())
            return;

        start += n;
    }
}
} // namespace

// The output-sample shortcut's edges (see processOutputSamplesOnly), and the
// full path it falls back to, against the model at every instruction set.
TEST (ProcessingChain, TheShortcutsEdgesMatchTheModelAtEveryInstructionSet)
{
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        for (const auto& c : edgeCases())
        {
            SCOPED_TRACE (c.name);
            expectTheModelsBits (c, 20000);
        }
    });
}

// Infinities and NaN take the full path; every instruction set gives the
// same bits as the widest.
TEST (ProcessingChain, NonFiniteInputGivesTheSameBitsAtEveryInstructionSet)
{
    // Makes a new processor and the same seeded signal on each call, so only the instruction set
    // can make two results differ. The reference is the processor's own output; the model takes no
    // part.
    const auto render = []
    {
        std::mt19937 rng (78);
        auto buffer = material (Material::nonFinite, 2, 12000, rng);
        Plugin plugin;
        plugin.apply ({});
        plugin.processor.prepareToPlay (44100.0, 512);

        for (int start = 0; start < buffer.getNumSamples(); start += 500)
        {
            // This buffer refers to the samples of the large one without copying, so processing a
            // block writes its output straight into what is returned.
            Buffer block (buffer.getArrayOfWritePointers(), 2, start, std::min (500, buffer.getNumSamples() - start));
            plugin.process (block);
        }

        return buffer;
    };

    const auto widest = render();
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        expectSameBits (render(), widest, "non-finite input");
    });
}

TEST (ProcessingChain, HqOffReconstructsTheInput)
{
    // Both gains 1, trims 0 dB, no clip: Pops + Ghosts is the input within
    // rounding, and exactly where the gate's gain is exactly 0 or 1.
    std::mt19937 rng (5);
    auto s = plain();
    // The shortest release the parameter allows, so that the gate closes fully between hits and
    // the exactly closed case occurs often enough.
    s.release = 1.0f;

    Plugin plugin;
    ChainModel model;
    plugin.apply (s);
    plugin.processor.prepareToPlay (44100.0, 4096);
    model.prepare (44100.0);

    int exactOpen = 0, exactClosed = 0;
    for (int block = 0; block < 4; ++block)
    {
        // Only the first block has a quiet lead-in, which guarantees a long stretch with the gate
        // shut before any hit.
        const auto input = drums (2, 4096, rng, 0.9f, 0.002f, block == 0 ? 1500 : 0);
        auto output = input;
        auto modelled = input;
        plugin.process (output);
        model.process (modelled, plugin.current());

        for (int i = 0; i < 4096; ++i)
        {
            // With HQ off there is one work sample per sample, so the gains line up with the
            // output index directly.
            const auto gain = model.gains[(size_t) i];
            for (int c = 0; c < 2; ++c)
            {
                const auto x = input.getSample (c, i);
                const auto y = output.getSample (c, i);
                // At gain 0 all of x goes to Ghosts and at gain 1 all of it to Pops, so the sum
                // has nothing to round. In between, the split and the sum round, and the bound
                // allows about two float steps relative to x; the added 1e-30 covers samples near
                // zero.
                if (gain == 0.0f || gain == 1.0f)
                {
                    ASSERT_TRUE (sameBits (x, y)) << i << ": " << x << " vs " << y;
                }
                else
                {
                    ASSERT_NEAR (y, x, 2.5e-7f * std::abs (x) + 1e-30f) << i;
                }
            }
            exactOpen += gain == 1.0f;
            exactClosed += gain == 0.0f;
        }
    }
    // The exact comparison above depends on the gain, so these counts make sure that both exact
    // cases really came up.
    EXPECT_GT (exactOpen, 1000);
    EXPECT_GT (exactClosed, 1000);
}

TEST (ProcessingChain, PopsOnlyAndGhostsOnlySplitTheSignal)
{
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (hq);
        std::mt19937 rng (9);
        const auto input = drums (2, 8192, rng, 0.9f, 0.002f, 2000);

        // Three settings that differ only in the mix gains: Pops alone, Ghosts alone and both. The
        // gate sees the same signal in all three, so the first two outputs must add up to the
        // third.
        auto popsOnly = plain (hq);
        popsOnly.ghosts = 0.0f;
        popsOnly.release = 1.0f;
        auto ghostsOnly = popsOnly;
        ghostsOnly.pops = 0.0f;
        ghostsOnly.ghosts = 1.0f;
        auto both = popsOnly;
        both.ghosts = 1.0f;

        Buffer outputs[3];
        ChainModel model;
        const Settings settings[3] = { popsOnly, ghostsOnly, both };
        for (int k = 0; k < 3; ++k)
        {
            Plugin plugin;
            plugin.apply (settings[k]);
            plugin.processor.prepareToPlay (44100.0, 8192);
            outputs[k] = input;
            plugin.process (outputs[k]);
            // The mix gains come after the gate and do not change its course, so one run of the
            // model yields gains that hold for all three outputs.
            if (k == 0)
            {
                auto modelled = input;
                model.prepare (44100.0);
                model.process (modelled, plugin.current());
            }
        }

        const int factor = hq ? 4 : 1;
        int checkedOpen = 0, checkedClosed = 0;
        for (int i = 0; i < 8192; ++i)
        {
            // With HQ on an output sample is one work sample in four (the
            // interpolators' delay aside); only check where the whole
            // neighbourhood of work samples has one exact gain.
            // (At four times the rate the attack coefficient is above 1/2, and
            // the opening state stalls one unit in the last place below 1.)
            bool allOpen = true, allExactlyOpen = true, allClosed = true;
            // Covers three samples back and one ahead on top of the current one. With HQ on,
            // output sample 100 looks at work samples 388 to 407; with HQ off at 97 to 101.
            for (int j = std::max (0, (i - 3) * factor); j < std::min (8192 * factor, (i + 2) * factor); ++j)
            {
                // As a float this literal lies two steps below 1, so it admits the state that
                // stalls just short of fully open.
                allOpen &= model.gains[(size_t) j] >= 0.9999999f;
                allExactlyOpen &= model.gains[(size_t) j] == 1.0f;
                allClosed &= model.gains[(size_t) j] == 0.0f;
            }

            for (int c = 0; c < 2; ++c)
            {
                const auto p = outputs[0].getSample (c, i);
                const auto g = outputs[1].getSample (c, i);
                const auto sum = outputs[2].getSample (c, i);
                // An absolute tolerance, as the three outputs were rounded separately along the
                // way.
                ASSERT_NEAR (p + g, sum, 4e-6f) << i;
                if (allClosed)
                {
                    // Exactly zero even with HQ on: when every work sample in reach is zero, so is
                    // whatever is interpolated from them.
                    ASSERT_EQ (p, 0.0f) << "Pops silent where the gate is shut, sample " << i;
                }
                if (allExactlyOpen)
                {
                    ASSERT_EQ (g, 0.0f) << "Ghosts silent where the gate is open, sample " << i;
                }
                if (allOpen)
                {
                    ASSERT_NEAR (g, 0.0f, 1e-6f) << "Ghosts nearly silent where the gate is open, sample " << i;
                }
            }
            // With HQ on the gain may never reach exactly 1, so the looser test is counted there;
            // with HQ off the exact one is.
            checkedOpen += hq ? allOpen : allExactlyOpen;
            checkedClosed += allClosed;
        }
        EXPECT_GT (checkedOpen, 500);
        EXPECT_GT (checkedClosed, 500);
    }
}

TEST (ProcessingChain, ThresholdAtZeroDecibelsNeverOpens)
{
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (hq);
        std::mt19937 rng (11);
        const auto input = drums (2, 2048, rng, 0.7f); // stays below 1 after interpolation

        auto s = plain (hq);
        // 0 dB is a level of 1, and the key stays below that, so the gate has no reason to open at
        // any sample.
        s.threshold = 0.0f;
        s.ghosts = 0.0f;
        Plugin popsPlugin;
        popsPlugin.apply (s);
        popsPlugin.processor.prepareToPlay (44100.0, 2048);
        auto pops = input;
        popsPlugin.process (pops);
        // ASSERT_EQ on floats takes -0 and +0 as equal, so Pops may carry either sign of zero
        // here.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (pops.getSample (c, i), 0.0f);

        s.pops = 0.0f;
        s.ghosts = 1.0f;
        Plugin ghostsPlugin;
        ghostsPlugin.apply (s);
        ghostsPlugin.processor.prepareToPlay (44100.0, 2048);
        auto ghosts = input;
        ghostsPlugin.process (ghosts);
        // With HQ on the signal goes through interpolation both ways, which changes its bits even
        // when the gate does nothing; only with HQ off can it come back exactly.
        if (! hq)
        {
            expectSameBits (ghosts, input, "Ghosts carry everything");
        }
        EXPECT_EQ (ghostsPlugin.processor.getGateBank().getGates().getUnchecked (0)->getState(), closedState);
    }
}

TEST (ProcessingChain, TrimMovesTheSplitByItsOwnLevel)
{
    // A steady signal 3 dB under a -40 dB threshold: shut at 0 dB trim, open at +6 dB.
    const float level = toGain (-43.0f);
    // The samples alternate in sign at one magnitude, so the key is constant. At about 0.0071 it
    // lies under the threshold of 0.01, and 6 dB of trim lifts it to about 0.0141, above it.
    Buffer input (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, (i % 2 == 0 ? level : -level));

    auto s = plain();
    s.ghosts = 0.0f;

    Plugin shut;
    shut.apply (s);
    shut.processor.prepareToPlay (44100.0, 1024);
    auto a = input;
    shut.process (a);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (a.getSample (0, i), 0.0f);

    s.trimIn = 6.0f;
    Plugin open;
    open.apply (s);
    open.processor.prepareToPlay (44100.0, 1024);
    // Read back from the parameter rather than taken from the 6.0f above, so the gain is formed
    // from the value the processor uses.
    const auto trim = toGain (open.floatParameter ("trimInput").get());
    auto b = input;
    open.process (b);
    ASSERT_EQ (open.processor.getGateBank().getGates().getUnchecked (0)->getState(), 1.0f);
    // At 44100 Hz the attack leaves about a tenth of the distance to 1 after each sample, so
    // within some ten samples the gain is exactly 1; 32 is well past that.
    for (int i = 32; i < 1024; ++i) // after the attack: the trimmed signal, exactly
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (sameBits (b.getSample (c, i), input.getSample (c, i) * trim)) << i;
}

TEST (ProcessingChain, BypassIsIdentityAndAdvancesNothing)
{
    std::mt19937 rng (13);
    auto s = plain (true);
    s.trimIn = 5.0f;
    s.pops = 0.3f;
    s.boost = 12.0f;

    for (const int channels : { 1, 2, 3 })
    {
        Plugin plugin;
        plugin.apply (s);
        plugin.processor.prepareToPlay (44100.0, 512);
        // HQ, trim, gain and boost are all away from neutral, so even one processing step in a
        // bypassed block would alter the output.
        auto bypassed = s;
        bypassed.bypass = true;
        plugin.apply (bypassed);

        auto input = drums (channels, 512, rng);
        // Arithmetic could change a NaN's bits or spread an infinity to its neighbours, so these
        // samples show that bypass leaves the buffer alone.
        input.setSample (0, 7, quietNaN);
        input.setSample (channels - 1, 9, -infinity);
        auto output = input;
        plugin.process (output);
        expectSameBits (output, input, "bypassed");
        // Gates and up interpolators are created by the first processed block, not by
        // prepareToPlay, so a run of bypassed blocks must leave both lists empty.
        EXPECT_TRUE (plugin.processor.getGateBank().getGates().isEmpty());
        EXPECT_TRUE (plugin.processor.getOversampler().upInterpolators.isEmpty());
    }
}

TEST (ProcessingChain, BypassedAndEmptyBlocksLeaveEveryStateWhereItWas)
{
    // One processor sees bypassed and empty blocks between two processed ones;
    // another sees only the processed ones. Their outputs must agree.
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (hq);
        std::mt19937 rng (17);
        auto s = plain (hq);
        // The longest release, together with Pops away from 1, keeps the gate partly open into the
        // second drum block and makes its state audible there.
        s.release = 250.0f;
        s.pops = 0.7f;

        const auto first = drums (2, 300, rng, 1.0f);
        const auto second = drums (2, 300, rng);

        Plugin direct, interrupted;
        for (auto* p : { &direct, &interrupted })
        {
            p->apply (s);
            p->processor.prepareToPlay (44100.0, 512);
        }

        auto a = first;
        direct.process (a);
        auto b = first;
        interrupted.process (b);

        // Loud at its end: the gate is open.
        Buffer loud (2, 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                loud.setSample (c, i, 0.5f);
        auto l1 = loud, l2 = loud;
        direct.process (l1);
        interrupted.process (l2);
        // Remembered so that the skipped blocks can be checked on the state directly, not only
        // through the output that follows.
        const auto openState = interrupted.processor.getGateBank().getGates().getUnchecked (0)->getState();
        ASSERT_GT (openState, 0.999f);

        auto bypassed = s;
        bypassed.bypass = true;
        Buffer empty (2, 0);
        // Five rounds of 512 + 4096 bypassed samples make 23040, over half a second. If they
        // reached the gate, it would have moved far from its open state.
        for (int k = 0; k < 5; ++k)
        {
            // Sent before bypass is switched on, so an empty block is also tried on its own
            // merits.
            interrupted.process (empty);
            interrupted.apply (bypassed);
            Buffer silent (2, 4096);
            silent.clear();
            auto skipped = drums (2, 512, rng);
            interrupted.process (skipped);
            interrupted.process (silent);
            interrupted.apply (s);
        }

        EXPECT_EQ (interrupted.processor.getGateBank().getGates().getUnchecked (0)->getState(), openState)
            << "still open";

        auto c1 = second, c2 = second;
        direct.process (c1);
        interrupted.process (c2);
        expectSameBits (c2, c1, "after skipped blocks");
    }
}

TEST (ProcessingChain, SilenceMatchesTheModelAndComesToRest)
{
    // Hits cut off hard, then silences of up to two seconds in blocks of every
    // size, with settings moving during the silence and a prepareToPlay now
    // and then. The model processes every silent block; the processor skips
    // those that change nothing. Output and gate state agree at every block,
    // and a long silence brings the processor to rest.
    std::mt19937 rng (31);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto chance = [&] (float p)
    {
        return unit (rng) < p;
    };

    Plugin plugin;
    ChainModel model;
    Settings s;
    s.release = 5.0f;
    plugin.apply (s);
    plugin.processor.prepareToPlay (44100.0, 512);
    model.prepare (44100.0);
    int restedSilences = 0;

    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);

        // Both sides are prepared at the same moment and rate; one alone would lose its history
        // and disagree from then on.
        if (chance (0.15f))
        {
            const double rate = chance (0.5f) ? 44100.0 : 48000.0;
            plugin.processor.prepareToPlay (rate, 512);
            model.prepare (rate);
        }

        auto hit = drums (2, 200 + (int) (unit (rng) * 2000.0f), rng, 0.3f + unit (rng));
        auto expected = hit;
        plugin.process (hit);
        model.process (expected, plugin.current());
        expectSameBits (hit, expected, "hit");
        if (HasFatalFailure())
            return;

        const int silence = (int) (unit (rng) * 88200.0f);
        for (int done = 0; done < silence;)
        {
            if (chance (0.1f))
                s.hq = ! s.hq;
            if (chance (0.1f))
                s.release = 1.0f + unit (rng) * 30.0f;
            if (chance (0.1f))
                s.threshold = unit (rng) * -80.0f;
            plugin.apply (s);

            // Multiplying two random numbers favours short blocks while still allowing up to 6000
            // samples. The 1 keeps the loop moving, and the cap lets it end exactly on the
            // silence's length.
            const int n = std::min (silence - done, 1 + (int) (unit (rng) * unit (rng) * 6000.0f));
            Buffer block (2, n);
            block.clear();
            // Writing one sample takes away the flag JUCE keeps for cleared buffers, so silence is
            // met both with the flag and without it.
            if (chance (0.5f))
                block.setSample (0, 0, 0.0f); // all +0.0, not flagged clear
            auto modelled = block;
            plugin.process (block);
            model.process (modelled, plugin.current());
            expectSameBits (block, modelled, "silence");
            // Checked after each block because a wrong state stays inaudible during silence and
            // would only surface at the next hit.
            ASSERT_TRUE (
                sameBits (plugin.processor.getGateBank().getGates().getUnchecked (0)->getState(), model.gateState()))
                << "gate state after " << done << " samples of silence";
            done += n;
        }

        auto* gate = plugin.processor.getGateBank().getGates().getUnchecked (0);
        // Rest means the gate has closed and both channels' interpolators hold only silence. Only
        // silences beyond 70000 samples are counted, about a second and a half, since shorter ones
        // may end before that.
        if (silence > 70000 && gate->restsInSilence() && plugin.processor.getOversampler().hasSilentHistory (2))
            ++restedSilences;
    }

    EXPECT_GE (restedSilences, 3) << "long silences must bring the processor to rest";
}

TEST (ProcessingChain, SilenceWithNonFiniteSettingsIsTheSameInAnyBlocks)
{
    // A host may write NaN into a parameter. A NaN release or mix gain turns
    // silence into NaN in the chain, so silence must then go through it: one
    // processor given each block whole and one given it sample by sample
    // agree bit for bit, from the first block on and after rest.
    for (const char* id : { "gateRel", "mixPops", "mixGhosts" })
    {
        SCOPED_TRACE (id);
        Plugin whole, samples;
        for (auto* p : { &whole, &samples })
        {
            p->apply (plain (true));
            // Written after apply(), which would otherwise put the ordinary value back over it.
            p->floatParameter (id).setValueNotifyingHost (quietNaN);
            p->processor.prepareToPlay (44100.0, 512);
        }

        std::mt19937 rng (47);
        for (int block = 0; block < 6; ++block)
        {
            // Silence comes both before and after the one drum block, so the state of a new
            // processor and that of a used one are both tried.
            auto input = block == 2 ? drums (2, 400, rng, 0.8f) : Buffer (2, 300);
            if (block != 2)
                input.clear();
            auto a = input, b = input;
            whole.process (a);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                Buffer one (b.getArrayOfWritePointers(), 2, i, 1);
                samples.process (one);
            }

            expectSameBits (b, a, "sample by sample");
            // Guards the comparison above: two processors that both skipped the silence would
            // agree with each other and still be wrong.
            EXPECT_TRUE (std::isnan (a.getSample (0, 0))) << "block " << block << ": the chain turns silence into NaN";
        }
    }
}

TEST (ProcessingChain, AHitCutOffWhileTheGateIsOpenLeavesTheNextGhostNoteInGhosts)
{
    // A loud hit that stops dead while the gate is open, half a second of
    // digital silence, then a ghost note 8 dB under the threshold. The gate
    // closes during the silence, so the ghost note's Pops are exactly zero,
    // and the output is the same bits at every block size.
    constexpr int hitLength = 3000, gap = 22050, ghostLength = 3000;
    // The steady noise of the hit at 0.8 stops from one sample to the next. The ghost note peaks
    // at 0.04 against a threshold of -20 dB, which is 0.1, and 0.04 / 0.1 is about -8 dB.
    Buffer input (2, hitLength + gap + ghostLength);
    input.clear();
    std::mt19937 rng (41);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < hitLength; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, 0.8f * noise (rng));
    for (int i = 0; i < ghostLength; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, hitLength + gap + i, 0.04f * noise (rng) * std::exp (-(float) i / 800.0f));

    for (const bool hq : { true, false })
    {
        // Holds the first block size's output, one reference per HQ setting. It has no samples
        // until then, which is how the code below tells that it is still unset.
        Buffer reference;

        // 512 has to stay first, as the first size supplies the reference named in the message.
        for (const int blockSize : { 512, 1, 2, 3, 7, 64, 1000, 1024, 4096, 32768 })
        {
            SCOPED_TRACE (testing::Message() << "hq " << hq << ", blocks of " << blockSize);
            Plugin plugin;
            auto s = plain (hq);
            s.threshold = -20.0f;
            s.ghosts = 0.0f; // Pops only
            plugin.apply (s);
            plugin.processor.prepareToPlay (44100.0, blockSize);

            auto output = input;
            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                const int n = std::min (blockSize, output.getNumSamples() - start);
                Buffer block (output.getArrayOfWritePointers(), 2, start, n);
                plugin.process (block);
            }

            float hitPops = 0.0f, ghostPops = 0.0f;
            for (int c = 0; c < 2; ++c)
            {
                hitPops = std::max (hitPops, output.getMagnitude (c, 0, hitLength));
                ghostPops = std::max (ghostPops, output.getMagnitude (c, hitLength + gap, ghostLength));
            }
            // Shows that the gate did open for the hit; without it, a gate stuck shut would pass
            // the zero check that follows.
            EXPECT_GT (hitPops, 0.5f) << "the hit is Pops";
            EXPECT_EQ (ghostPops, 0.0f) << "the ghost note leaks into Pops";

            if (reference.getNumSamples() == 0)
                reference = output;
            else
                expectSameBits (output, reference, "against blocks of 512");
        }
    }
}

TEST (ProcessingChain, PrepareToPlayAndResetStartFromSilence)
{
    // Whatever came before, the first block after prepareToPlay or reset is
    // processed as by a processor that has only ever heard silence.
    std::mt19937 rng (43);
    const auto before = drums (2, 700, rng, 1.0f);
    const auto after = drums (2, 900, rng, 0.6f);

    for (const bool usePrepare : { true, false })
    {
        for (const bool hq : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (usePrepare ? "prepareToPlay" : "reset") << ", hq " << hq);
            Plugin fresh, used;
            auto s = plain (hq);
            // At 250 ms the gate would still be well open when the next block begins, so a state
            // that survives the reset shows in Pops.
            s.release = 250.0f;
            s.threshold = -30.0f;
            s.ghosts = 0.0f; // Pops only: the output shows the gate
            for (auto* p : { &fresh, &used })
            {
                p->apply (s);
                p->processor.prepareToPlay (44100.0, 1024);
            }

            auto played = before;
            used.process (played);
            // Makes sure there is an open gate to forget, since otherwise both processors would
            // agree without any reset.
            ASSERT_GT (used.processor.getGateBank().getGates().getUnchecked (0)->getState(), 0.5f);

            if (usePrepare)
                used.processor.prepareToPlay (44100.0, 1024);
            else
                used.processor.reset();

            auto a = after, b = after;
            fresh.process (a);
            used.process (b);
            expectSameBits (b, a, "after");
        }
    }
}

TEST (ProcessingChain, GateSampleRateFollowsPrepareAndHq)
{
    struct Case
    {
        double rate;
        bool hq;
        double expected;
    };
    const Case cases[] = { { 44100.0, true, 176400.0 },
                           { 44100.0, false, 44100.0 },
                           { 48000.0, true, 192000.0 },
                           { 48000.0, false, 48000.0 } };
    for (const auto& c : cases)
    {
        Plugin plugin;
        auto s = plain (c.hq);
        plugin.apply (s);
        plugin.processor.prepareToPlay (c.rate, 512);
        // No block has been processed yet: prepareToPlay alone must work out the rate, four times
        // the host's with HQ on.
        EXPECT_EQ (plugin.processor.getGateSampleRate(), c.expected) << c.rate << " " << c.hq;
    }

    // A new host rate in a later prepareToPlay, same HQ setting.
    Plugin plugin;
    plugin.apply (plain (true));
    plugin.processor.prepareToPlay (44100.0, 512);
    plugin.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin.processor.getGateSampleRate(), 192000.0);
}

TEST (ProcessingChain, HqSwitchAppliesAtTheNextBlockNotBypassed)
{
    std::mt19937 rng (19);
    Plugin plugin;
    auto s = plain (true);
    plugin.apply (s);
    plugin.processor.prepareToPlay (44100.0, 256);
    auto block = drums (2, 256, rng, 1.0f);
    plugin.process (block);
    ASSERT_EQ (plugin.processor.getGateSampleRate(), 176400.0);
    ASSERT_EQ (plugin.processor.getGateBank().getGates().getUnchecked (0)->getSampleRate(), 176400.0f);

    // Switched off during a bypassed stretch: nothing yet.
    s.hq = false;
    s.bypass = true;
    plugin.apply (s);
    block = drums (2, 256, rng, 1.0f);
    plugin.process (block);
    // The old rate and factor must still stand, as a bypassed block does not take up the new HQ
    // setting.
    EXPECT_EQ (plugin.processor.getGateSampleRate(), 176400.0);
    EXPECT_EQ (plugin.processor.getOversampler().factor, 4);

    // The next block that is not bypassed, silent or not, runs at the host
    // rate, as an exact copy path.
    s.bypass = false;
    plugin.apply (s);
    // A silent block may be skipped for its sound but not for the switch: the new factor and gate
    // rate have to be in place after it.
    Buffer silent (2, 256);
    silent.clear();
    plugin.process (silent);
    EXPECT_EQ (plugin.processor.getGateSampleRate(), 44100.0);
    EXPECT_EQ (plugin.processor.getOversampler().factor, 1);
    EXPECT_EQ (plugin.processor.getGateBank().getGates().getUnchecked (0)->getSampleRate(), 44100.0f);

    block = drums (2, 256, rng, 1.0f);
    plugin.process (block);
    EXPECT_EQ (plugin.processor.getGateSampleRate(), 44100.0);

    // Switching back on takes effect the same way, with no call to prepareToPlay in between.
    s.hq = true;
    plugin.apply (s);
    block = drums (2, 256, rng, 1.0f);
    plugin.process (block);
    EXPECT_EQ (plugin.processor.getGateSampleRate(), 176400.0);
}

TEST (ProcessingChain, ChannelCountChangeRecreatesClosedGates)
{
    Plugin plugin;
    auto s = plain();
    s.ghosts = 0.0f;
    plugin.apply (s);
    plugin.processor.prepareToPlay (44100.0, 64);

    Buffer stereo (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            stereo.setSample (c, i, 0.5f);
    plugin.process (stereo);
    // 64 samples are long enough for the attack to reach exactly 1, so a gate carried over into
    // the mono block would pass 0.5 unchanged.
    ASSERT_EQ (plugin.processor.getGateBank().getGates().getUnchecked (0)->getState(), 1.0f);
    EXPECT_EQ (stereo.getSample (0, 63), 0.5f);

    Buffer mono (1, 64);
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, 0.5f);
    plugin.process (mono);
    ASSERT_EQ (plugin.processor.getGateBank().getGates().size(), 1);
    EXPECT_EQ (plugin.processor.getOversampler().upInterpolators.size(), 1);

    // The first sample meets a closed gate: 0.5 scaled by 1 - attack coefficient.
    const float attack = (float) std::exp ((double) (-1000.0f / (0.01f * 44100.0f)));
    // The attack coefficient is exp (-1000 / 441), about 0.104, so one sample moves the state from
    // closed to about 0.896 and the output comes to about 0.448. The steps are written in the
    // chain's own order because the result is compared for equality.
    const float state = (closedState - 1.0f) * attack + 1.0f;
    const float gated = (state - closedState) * -0.5f;
    const float ghosts = gated + 0.5f;
    EXPECT_EQ (mono.getSample (0, 0), ghosts * -1.0f + 0.5f);
    EXPECT_LT (mono.getSample (0, 0), 0.5f);
}

TEST (ProcessingChain, ConstantInputSettlesAtSoftClipWithDefaults)
{
    // 0.005 lies under the default threshold of 0.01 and stays in Ghosts, while the others open
    // the gate; 4 lies beyond the knee and must give exactly 1. For 2 the curve gives 62 / 63,
    // about 0.984.
    for (const float x : { 0.3f, 0.9f, -1.5f, 2.0f, 0.005f, 4.0f })
    {
        Plugin plugin; // every parameter at its default
        plugin.processor.prepareToPlay (44100.0, 512);
        Buffer block (2, 512);
        // The block is refilled each time because processing overwrites it. Only the last round is
        // checked, by when the gate and the interpolators have settled.
        for (int k = 0; k < 3; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, x);
            plugin.process (block);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (sameBits (block.getSample (c, i), clipped (x))) << x << " " << i;
    }
}

TEST (ProcessingChain, SurvivesHostileInput)
{
    // Non-finite, denormal and huge samples, block lengths of 0, 1, odd and
    // larger than announced, 1 to 8 channels. Every channel's samples are
    // followed by guards in the host's memory: they must come back untouched,
    // and with finite input no guard may leak into the output.
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float values[] = {
        quietNaN, infinity, -infinity, denormal, -denormal * 1000.0f, 3.0e38f, -3.0e38f, 1.0e-30f
    };
    constexpr int guard = 64;
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const bool hq : { true, false })
    {
        for (const bool hostile : { true, false })
        {
            Plugin plugin;
            auto s = Settings {};
            s.hq = hq;
            plugin.apply (s);
            // Announces 64 samples although blocks of 65, 1001 and 4097 follow, so nothing may
            // depend on the announced size as a limit.
            plugin.processor.prepareToPlay (44100.0, 64);

            // Long and short lengths alternate, and the channel count changes with every call, so
            // buffers and states sized for one block meet a quite different one next.
            for (const int length : { 0, 1, 3, 63, 64, 65, 1001, 1, 4097, 0, 2 })
            {
                for (const int channels : { 1, 2, 3, 8 })
                {
                    SCOPED_TRACE (testing::Message() << "hq " << hq << " hostile " << hostile << " length " << length
                                                     << " channels " << channels);
                    // NaN as the guard works both ways: a write past the end replaces it with a
                    // number, and a read past the end carries NaN into the output.
                    std::vector<std::vector<float>> memory ((size_t) channels,
                                                            std::vector<float> ((size_t) (length + guard), quietNaN));
                    std::vector<float*> pointers;
                    for (auto& m : memory)
                    {
                        // On hostile runs about a fifth of the samples are taken from the list;
                        // the factor 7.99 keeps the index between 0 and 7.
                        for (int i = 0; i < length; ++i)
                            m[(size_t) i] = hostile && unit (rng) < 0.2f ? values[(size_t) (unit (rng) * 7.99f)]
                                                                         : unit (rng) * 2.0f - 1.0f;
                        // The pointers stay good because none of the vectors is resized after
                        // this.
                        pointers.push_back (m.data());
                    }

                    Buffer host (pointers.data(), channels, length);
                    plugin.process (host);

                    for (auto& m : memory)
                    {
                        for (int i = length; i < length + guard; ++i)
                            ASSERT_TRUE (std::isnan (m[(size_t) i])) << "guard overwritten at " << i;
                        // Checked only for finite input, since infinities or NaN in the input may
                        // rightly give non-finite output.
                        if (! hostile)
                        {
                            for (int i = 0; i < length; ++i)
                                ASSERT_TRUE (std::isfinite (m[(size_t) i])) << "sample " << i;
                        }
                    }
                }
            }
        }
    }
}
