// What "HQ" does to the sound, measured through processBlock. With Pops and
// Ghosts both at 1 the gate's two parts add up to the input again, and with
// "Clip" off nothing else is nonlinear, so the processor is a linear filter at
// the host rate: the identity with HQ off; with HQ on, the two Catmull-Rom
// interpolations (up to four times the rate and back) delay the signal by two
// and a half samples, which the plug-in does not report as latency, and roll
// off the top octave. The figures are printed for the README:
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

// The impulse response, from an impulse in the middle of one block (a silent
// block would be skipped, so the whole response has to fit in the block).
struct ImpulseResponse
{
    static constexpr int blockSize = 1024;
    static constexpr int impulseAt = 256;
    static constexpr float amplitude = 0.5f;

    std::vector<double> h;   // h[k]: response k samples after the impulse

    ImpulseResponse (double rate, bool hq)
    {
        Processor p (rate, hq, blockSize);
        std::vector<float> input (blockSize, 0.0f);
        input[impulseAt] = amplitude;
        const auto out = p.run (input);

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

SineMeasurement measureSine (double rate, bool hq, double frequency)
{
    constexpr int length = 8192, settle = 512;
    constexpr float amplitude = 0.5f;
    const double w = 2.0 * pi * frequency / rate;

    std::vector<float> input (length);
    for (int i = 0; i < length; ++i)
        input[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (w * i));

    Processor p (rate, hq, length);
    const auto out = p.run (input);

    // out[i] ~ a sin(w i) + b cos(w i): solve the 2x2 normal equations.
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (int i = settle; i < length; ++i)
    {
        const double s = std::sin (w * i), c = std::cos (w * i), y = out[static_cast<std::size_t> (i)];
        ss += s * s; sc += s * c; cc += c * c; ys += y * s; yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;

    // a sin + b cos = g sin(w i + phi) with phi = atan2(b, a); delay = -phi / w.
    return { 20.0 * std::log10 (std::hypot (a, b) / static_cast<double> (amplitude)), -std::atan2 (b, a) / w };
}

const double rates[] = { 44100.0, 48000.0 };
const double frequencies[] = { 100.0, 1000.0, 5000.0, 10000.0, 12000.0, 14000.0, 16000.0, 18000.0, 20000.0 };

// With HQ on the two interpolations come to one fixed filter at the host rate:
// Catmull-Rom interpolation half-way between samples (taps -1/16, 9/16, 9/16,
// -1/16), two samples late from the up direction and half a sample from the
// down direction, which keeps one work sample in four.
const double hqTaps[] = { 0.0, -0.0625, 0.5625, 0.5625, -0.0625 };
constexpr double hqDelay = 2.5;

// That filter's gain at a frequency: 9/8 cos(w/2) - 1/8 cos(3w/2).
double hqGainDb (double frequency, double rate)
{
    const double w = 2.0 * pi * frequency / rate;
    return 20.0 * std::log10 (std::abs (1.125 * std::cos (w / 2.0) - 0.125 * std::cos (1.5 * w)));
}

// The difference of two delays as phase at frequency w, wrapped to one turn.
double phaseError (double delayA, double delayB, double w)
{
    return std::remainder ((delayA - delayB) * w, 2.0 * pi);
}
} // namespace

TEST (HqResponse, HqOffIsTheIdentity)
{
    for (double rate : rates)
    {
        const ImpulseResponse r (rate, false);
        EXPECT_NEAR (r.h[0], 1.0, 1e-6) << rate;
        for (std::size_t k = 1; k < r.h.size(); ++k)
            ASSERT_NEAR (r.h[k], 0.0, 1e-6) << "k " << k << " at " << rate;
    }
}

TEST (HqResponse, HqOnIsAHalfSampleCatmullRomFilter)
{
    for (double rate : rates)
    {
        const ImpulseResponse r (rate, true);

        for (std::size_t k = 0; k < r.h.size(); ++k)
        {
            const double expected = k < std::size (hqTaps) ? hqTaps[k] : 0.0;
            ASSERT_NEAR (r.h[k], expected, 1e-6) << "k " << k << " at " << rate;
        }

        EXPECT_NEAR (r.groupDelayAtDc(), hqDelay, 1e-6) << rate;
    }
}

// Steady sines through the processor: the delay and the top-octave roll-off
// users hear, printed as the README gives them.
TEST (HqResponse, SinesShowTheDelayAndTheTopOctaveRollOff)
{
    for (double rate : rates)
    {
        const auto low = measureSine (rate, true, 100.0);
        std::printf ("HQ on at %.1f kHz: a 100 Hz sine comes out %.3f samples (%.1f us) late\n",
                     rate / 1000.0, low.delay, low.delay / rate * 1.0e6);
    }

    std::printf ("  frequency   gain at 44.1 kHz   gain at 48 kHz\n");

    for (double f : frequencies)
    {
        std::printf ("  %6.0f Hz", f);

        for (double rate : rates)
        {
            const auto sine = measureSine (rate, true, f);
            const double w = 2.0 * pi * f / rate;

            EXPECT_NEAR (sine.gainDb, hqGainDb (f, rate), 0.01) << f << " Hz at " << rate;
            EXPECT_NEAR (phaseError (sine.delay, hqDelay, w), 0.0, 0.01 * w) << f << " Hz at " << rate;
            std::printf ("   %+7.2f dB    ", sine.gainDb);
        }

        std::printf ("\n");
    }

    // The README's headline figures.
    EXPECT_NEAR (hqGainDb (16000.0, 48000.0), -3.3, 0.05);
    EXPECT_NEAR (hqGainDb (20000.0, 48000.0), -8.4, 0.05);
    EXPECT_NEAR (hqGainDb (16000.0, 44100.0), -4.6, 0.05);
    EXPECT_NEAR (hqGainDb (20000.0, 44100.0), -13.3, 0.05);
    EXPECT_GT (hqGainDb (5000.0, 44100.0), -0.1);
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
