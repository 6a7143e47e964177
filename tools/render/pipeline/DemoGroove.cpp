/*
 * Synthesises the demo groove sample by sample from decaying sines and noise. One Noise generator
 * runs through all the snares in sequence, so adding or moving a hit changes the noise of every
 * later one.
 */
#include "DemoGroove.h"

#include "analysis/maths/Maths.h"

#include <cmath>

namespace Render
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A small deterministic noise source (xorshift32), independent of any library.
struct Noise
{
    // The seed must not be zero: xorshift would then return zero forever.
    juce::uint32 state = 0x2545f491u;

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to about -1 to 1: 2147483648 gives 0.
        return (float) ((double) state / 2147483648.0 - 1.0);
    }
};

// Adds a kick at sample start: a sine falling from 120 Hz to 45 Hz, decaying.
void addKick (juce::AudioBuffer<float>& out, int start, float level)
{
    double phase = 0.0;

    for (int i = 0; i < (int) (0.5 * DemoGroove::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = (double) i / DemoGroove::sampleRate;
        const auto frequency = 45.0 + 75.0 * Maths::exp (-t / 0.04);
        // The phase is accumulated because the pitch changes: 120 Hz at the start, about 72.6 Hz
        // after 40 ms. The 2 ms attack ramp avoids a click.
        phase += twoPi * frequency / DemoGroove::sampleRate;
        const auto attack = juce::jmin (1.0, t / 0.002);
        const auto sample = (float) (attack * Maths::exp (-t / 0.11) * Maths::sin (phase)) * level;

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i, sample);
    }
}

// Adds a snare at sample start: a 190 Hz body and a burst of noise, both decaying.
void addSnare (juce::AudioBuffer<float>& out, int start, float level, Noise& noise)
{
    for (int i = 0; i < (int) (0.4 * DemoGroove::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = (double) i / DemoGroove::sampleRate;
        const auto attack = juce::jmin (1.0, t / 0.001);
        const auto body = 0.45 * Maths::exp (-t / 0.05) * Maths::sin (twoPi * 190.0 * t);
        const auto rattle = Maths::exp (-t / 0.07);

        // next() is called once per channel, so left and right get different noise over the same
        // body.
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i,
                           (float) (attack * (body + 0.5 * rattle * (double) noise.next())) * level);
    }
}
} // namespace

juce::AudioBuffer<float> DemoGroove::make()
{
    const auto sixteenth = 60.0 / bpm / 4.0;
    // A sixteenth lasts 0.15 s, so four bars take 9.6 s. The last ghost note starts 0.15 s before
    // their end and rings for 0.4 s, so it needs 0.25 s more; the extra 0.3 s holds it.
    const auto length = (int) std::ceil ((double) (bars * 16) * sixteenth * sampleRate) + (int) (0.3 * sampleRate);
    juce::AudioBuffer<float> groove (2, length);
    groove.clear();
    Noise noise;

    const auto at = [&] (int step)
    {
        return (int) std::lround ((double) step * sixteenth * sampleRate);
    };

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto first = bar * 16;
        addKick (groove, at (first + 0), 0.9f);
        addKick (groove, at (first + 8), 0.85f);
        addSnare (groove, at (first + 4), 0.8f, noise);
        addSnare (groove, at (first + 12), 0.8f, noise);

        // Ghost notes, each a little different in level, between the hits.
        for (auto step : { 3, 6, 7, 11, 14, 15 })
            addSnare (groove, at (first + step), 0.07f + 0.02f * std::abs (noise.next()), noise);
    }

    return groove;
}

ParameterValues DemoGroove::settings()
{
    ParameterValues values;
    // -20 dB is an amplitude of 0.1. Ghost notes have a level of at most 0.09, the backbeats 0.8.
    values[Parameters::Index::gateThr] = -20.0f;
    values[Parameters::Index::gateRel] = 40.0f;
    return values;
}
} // namespace Render
