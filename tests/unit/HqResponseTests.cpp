// What "HQ" does to the sound, measured through processBlock. With Pops and
// Ghosts both at 1 the gate's two parts add up to the input again, and with
// "Clip" off nothing else is nonlinear, so the processor is a linear filter at
// the host rate: the identity with HQ off; with HQ on, the two Catmull-Rom
// interpolations (up to four times the rate and back) delay the signal by one
// and three quarter samples, which the plug-in does not report as latency,
// and roll off the top octave. The first block after prepareToPlay gets the
// same filter as every later one. The figures are printed for the user's manual:
//
//   build/tests/unit_tests --gtest_filter='HqResponse*'

#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A processor set to pass its input through the chain unchanged but for HQ.
struct Processor
{
    QuillanthorpeAudioProcessor processor;
    juce::MidiBuffer midi;

    Processor (double rate, bool hq, int blockSize)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                throw std::runtime_error ("parameter without an ID");

            const auto& id = ranged->paramID;
            if (id == "hq")
                ranged->setValueNotifyingHost (hq ? 1.0f : 0.0f);
            else if (id == "clipOutput" || id == "bypassed")
                ranged->setValueNotifyingHost (0.0f);
            else if (id == "mixPops" || id == "mixGhosts")
                ranged->setValueNotifyingHost (1.0f);
        }

        processor.prepareToPlay (rate, blockSize);
    }

    // One block, both channels the same signal; returns the left output.
    std::vector<double> run (const std::vector<float>& input)
    {
        const auto n = static_cast<int> (input.size());
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data(), n);

        processor.processBlock (buffer, midi);

        std::vector<double> out (input.size());
        for (int i = 0; i < n; ++i)
            out[static_cast<std::size_t> (i)] = static_cast<double> (buffer.getSample (0, i));
        return out;
    }
};

// Where a measurement is taken: in the first block after prepareToPlay, or
// in the block after it.
enum class Block
{
    first,
    second
};
const Block blocks[] = { Block::first, Block::second };

const char* nameOf (Block block) { return block == Block::first ? "first block" : "second block"; }

// The impulse response, from an impulse in the middle of a block. For the
// second block, the first one holds an impulse of its own, whose response
// has ended long before the second block starts.
struct ImpulseResponse
{
    static constexpr int blockSize = 1024;
    static constexpr int impulseAt = 256;
    static constexpr float amplitude = 0.5f;

    std::vector<double> h; // h[k]: response k samples after the impulse

    ImpulseResponse (double rate, bool hq, Block block)
    {
        Processor p (rate, hq, blockSize);
        std::vector<float> input (blockSize, 0.0f);
        input[impulseAt] = amplitude;
        auto out = p.run (input);

        if (block == Block::second)
            out = p.run (input);

        for (int i = 0; i < impulseAt; ++i)
            if (out[static_cast<std::size_t> (i)] != 0.0)
                throw std::runtime_error ("output before the impulse");

        for (int i = impulseAt; i < blockSize; ++i)
            h.push_back (out[static_cast<std::size_t> (i)] / static_cast<double> (amplitude));
    }

    // The delay of the signal's low frequencies: the response's centre of gravity.
    double groupDelayAtDc() const
    {
        double moment = 0.0, sum = 0.0;
        for (std::size_t k = 0; k < h.size(); ++k)
        {
            moment += static_cast<double> (k) * h[k];
            sum += h[k];
        }
        return moment / sum;
    }
};

// Gain (dB) and delay (samples) of a steady sine through the processor, by a
// least-squares fit of a sine and a cosine after the start has settled.
struct SineMeasurement
{
    double gainDb, delay;
};

SineMeasurement measureSine (double rate, bool hq, double frequency, Block block = Block::first)
{
    constexpr int length = 8192, settle = 512;
    constexpr float amplitude = 0.5f;
    const double w = 2.0 * pi * frequency / rate;

    // One sine across both blocks; the second is measured from its start.
    const int from = block == Block::first ? 0 : length;
    std::vector<float> input (length);
    const auto fill = [&] (int offset)
    {
        for (int i = 0; i < length; ++i)
            input[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (w * (offset + i)));
    };

    Processor p (rate, hq, length);
    fill (0);
    auto out = p.run (input);

    if (block == Block::second)
    {
        fill (length);
        out = p.run (input);
    }

    // out[i] ~ a sin(w t) + b cos(w t) at t = from + i: solve the 2x2 normal equations.
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (int i = block == Block::first ? settle : 0; i < length; ++i)
    {
        const double t = from + i;
        const double s = std::sin (w * t), c = std::cos (w * t), y = out[static_cast<std::size_t> (i)];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;

    // a sin + b cos = g sin(w t + phi) with phi = atan2(b, a); delay = -phi / w.
    return { 20.0 * std::log10 (std::hypot (a, b) / static_cast<double> (amplitude)), -std::atan2 (b, a) / w };
}

const double rates[] = { 44100.0, 48000.0 };
const double frequencies[] = { 100.0, 1000.0, 5000.0, 10000.0, 12000.0, 14000.0, 16000.0, 18000.0, 20000.0 };

// With HQ on the two interpolations come to one fixed filter at the host
// rate. The up direction writes, for every host sample, the Catmull-Rom
// curve between the samples two and one before it at the offsets 0, 1/4, 1/2
// and 3/4; the down direction keeps the second of every four work samples,
// the curve at offset 1/4. So each output sample is the Catmull-Rom
// interpolation a quarter of the way from x[n-2] to x[n-1], with the taps
// -t/2 + t^2 - t^3/2, 1 - 5t^2/2 + 3t^3/2, t/2 + 2t^2 - 3t^3/2, -t^2/2 + t^3/2
// at t = 1/4 on x[n-3] ... x[n]: h[0] = -3/128 (on x[n]) to h[3] = -9/128.
const double hqTaps[] = { -3.0 / 128.0, 29.0 / 128.0, 111.0 / 128.0, -9.0 / 128.0 };
constexpr double hqDelayAtDc = 1.75;

// That filter at a frequency: its gain in dB and its delay in samples (the
// phase delay, which grows from 1.75 samples at low frequencies).
struct Response
{
    double gainDb, delay;
};

Response hqResponse (double frequency, double rate)
{
    const double w = 2.0 * pi * frequency / rate;
    double re = 0.0, im = 0.0;

    for (std::size_t k = 0; k < std::size (hqTaps); ++k)
    {
        re += hqTaps[k] * std::cos (w * static_cast<double> (k));
        im -= hqTaps[k] * std::sin (w * static_cast<double> (k));
    }

    return { 20.0 * std::log10 (std::hypot (re, im)), -std::atan2 (im, re) / w };
}

// The difference of two delays as phase at frequency w, wrapped to one turn.
double phaseError (double delayA, double delayB, double w) { return std::remainder ((delayA - delayB) * w, 2.0 * pi); }
} // namespace

TEST (HqResponse, HqOffIsTheIdentity)
{
    for (double rate : rates)
        for (auto block : blocks)
        {
            const ImpulseResponse r (rate, false, block);
            EXPECT_NEAR (r.h[0], 1.0, 1e-6) << rate << ", " << nameOf (block);
            for (std::size_t k = 1; k < r.h.size(); ++k)
                ASSERT_NEAR (r.h[k], 0.0, 1e-6) << "k " << k << " at " << rate << ", " << nameOf (block);
        }
}

TEST (HqResponse, HqOnIsAQuarterSampleCatmullRomFilterFromTheFirstBlock)
{
    for (double rate : rates)
        for (auto block : blocks)
        {
            const ImpulseResponse r (rate, true, block);

            for (std::size_t k = 0; k < r.h.size(); ++k)
            {
                const double expected = k < std::size (hqTaps) ? hqTaps[k] : 0.0;
                ASSERT_NEAR (r.h[k], expected, 1e-6) << "k " << k << " at " << rate << ", " << nameOf (block);
            }

            EXPECT_NEAR (r.groupDelayAtDc(), hqDelayAtDc, 1e-9) << rate << ", " << nameOf (block);
        }
}

// Steady sines through the processor, in the first block and in the second:
// the delay and the top-octave roll-off users hear, printed as the user's manual
// gives them.
TEST (HqResponse, SinesShowTheDelayAndTheTopOctaveRollOff)
{
    std::printf ("  frequency   at 44.1 kHz: gain, delay   at 48 kHz: gain, delay\n");

    for (double f : frequencies)
    {
        std::printf ("  %6.0f Hz", f);

        for (double rate : rates)
        {
            const double w = 2.0 * pi * f / rate;
            const auto expected = hqResponse (f, rate);

            for (auto block : blocks)
            {
                const auto sine = measureSine (rate, true, f, block);
                EXPECT_NEAR (sine.gainDb, expected.gainDb, 0.01) << f << " Hz at " << rate << ", " << nameOf (block);
                EXPECT_NEAR (phaseError (sine.delay, expected.delay, w), 0.0, 0.001 * w)
                    << f << " Hz at " << rate << ", " << nameOf (block);
            }

            // The phase delay, unwrapped to lie near the delay at low frequencies.
            const double period = rate / f;
            const double delay = expected.delay + period * std::round ((hqDelayAtDc - expected.delay) / period);
            std::printf ("     %+6.2f dB, %5.3f    ", expected.gainDb, delay);
        }

        std::printf ("\n");
    }

    // The user's manual's headline figures.
    EXPECT_NEAR (hqResponse (16000.0, 44100.0).gainDb, -1.85, 0.005);
    EXPECT_NEAR (hqResponse (20000.0, 44100.0).gainDb, -3.04, 0.005);
    EXPECT_NEAR (hqResponse (16000.0, 48000.0).gainDb, -1.44, 0.005);
    EXPECT_NEAR (hqResponse (20000.0, 48000.0).gainDb, -2.62, 0.005);
    EXPECT_NEAR (hqResponse (100.0, 44100.0).delay, hqDelayAtDc, 0.001);
    EXPECT_GT (hqResponse (5000.0, 44100.0).gainDb, -0.05);
}

TEST (HqResponse, SinesPassUnchangedWithHqOff)
{
    for (double rate : rates)
        for (double f : { 1000.0, 18000.0 })
        {
            const auto sine = measureSine (rate, false, f);
            EXPECT_NEAR (sine.gainDb, 0.0, 1e-4) << f << " Hz at " << rate;
            EXPECT_NEAR (sine.delay, 0.0, 1e-4) << f << " Hz at " << rate;
        }
}
