#include <dsp/Decibels.h>
#include <dsp/Exponentials.h>
#include <dsp/dynamics/EnvelopeDetector.h>

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// DSP::Exponentials must give, for every argument the plug-in can reach, the
// very floats the C library's double exp and pow gave once rounded to float
// (tests/exhaustive checks every float; these are the fast samples).

namespace
{
using TestHelpers::bitsOf;

float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

float libraryExp (float x) { return (float) std::exp ((double) x); }
float libraryExp10 (float y) { return (float) std::pow (10.0, (double) y); }

// The level conversion as the plug-in computed it with the C library.
float libraryGain (float decibels)
{
    return decibels > -100.0f ? (float) std::pow (10.0, (double) (decibels * 0.05f)) : 0.0f;
}

constexpr float inf = std::numeric_limits<float>::infinity();

// NaNs of both signs, quiet and signalling, with and without payload.
const std::uint32_t nanBits[] = { 0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0x7f800001u, 0xff812345u, 0x7fffffffu };

// Every step-th (997th by default) float bit pattern from `from` up to `to`
// (same sign, both ends included): walks the whole range, mantissas and
// exponents alike.
void addSampled (std::vector<float>& into, float from, float to, std::uint32_t step = 997)
{
    const auto first = bitsOf (from), last = bitsOf (to);
    for (auto bits = first; bits < last; bits += step)
        into.push_back (fromBits (bits));
    into.push_back (to);
}

// x and the `count` floats on either side of it.
void addNeighbours (std::vector<float>& into, float x, int count = 64)
{
    into.push_back (x);
    float below = x, above = x;
    for (int i = 0; i < count; ++i)
    {
        below = std::nextafter (below, -inf);
        above = std::nextafter (above, inf);
        into.push_back (below);
        into.push_back (above);
    }
}

void addSpecials (std::vector<float>& into)
{
    for (auto bits : nanBits)
        into.push_back (fromBits (bits));
    for (float x : { inf, -inf, 0.0f, -0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() })
        into.push_back (x);
    addNeighbours (into, std::numeric_limits<float>::denorm_min(), 8);
    addNeighbours (into, -std::numeric_limits<float>::denorm_min(), 8);
    addNeighbours (into, std::numeric_limits<float>::min(), 8);
    addNeighbours (into, -std::numeric_limits<float>::min(), 8);
}

// All the arguments whose C library result lies within two units in the last
// place of a double from a point half-way between two floats: here the last
// bits of the double decide the float. Found by tests/exhaustive over every
// float argument (and every float level for the decibels).
const float hardExpArguments[] = { -0x1.e1dbe2p-8f, -0x1.d2259ap+3f };
const float hardExp10Arguments[] = { 0x1.62623ep-20f,  0x1.fafecp+3f,    -0x1.bcb7b2p-27f,
                                     -0x1.4d89c6p-25f, -0x1.898cb8p-10f, -0x1.46110cp-1f };
const float hardDecibels[] = { 0x1.bafaccp-16f,  0x1.bafacep-16f, -0x1.a0ec36p-21f,
                               -0x1.a0ec38p-21f, -0x1.ebefe6p-6f, -0x1.97954ep+3f };

// The exponents of the gate's detectors: -1000 / (ms * Hz) for the fixed
// attack and a grid of release times, at common rates, with HQ's 4x.
std::vector<float> detectorExponents()
{
    std::vector<float> exponents;
    const float rates[] = { 8000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f };
    for (float rate : rates)
        for (float hz : { rate, rate * 4.0f })
        {
            exponents.push_back (-1000.0f / (0.01f * hz));
            for (int i = 100; i <= 25000; i += 7) // 1 ... 250 ms
                exponents.push_back (-1000.0f / ((float) (i / 100.0) * hz));
        }
    return exponents;
}

std::vector<float> expArguments()
{
    std::vector<float> x;
    addSampled (x, -0.0f, -104.0f);
    addSpecials (x);
    // Where e^x leaves the normal floats, reaches the smallest subnormal and
    // rounds to 0; where it overflows; the cut-offs of the implementation.
    for (float edge : { -87.336544f, -103.27893f, -103.97208f, 88.72284f, 200.0f, -200.0f })
        addNeighbours (x, edge);
    const auto grid = detectorExponents();
    x.insert (x.end(), grid.begin(), grid.end());
    x.insert (x.end(), std::begin (hardExpArguments), std::end (hardExpArguments));
    return x;
}

std::vector<float> exp10Arguments()
{
    std::vector<float> y;
    addSpecials (y);
    // Where 10^y leaves the normal floats, rounds to 0 and overflows; the
    // cut-offs of the implementation; the exact powers of ten.
    for (float edge : { -37.929779f, -44.85346f, -45.1545f, 38.53184f, 100.0f, -100.0f })
        addNeighbours (y, edge);
    for (int n = -10; n <= 10; ++n)
        y.push_back ((float) n);
    y.insert (y.end(), std::begin (hardExp10Arguments), std::end (hardExp10Arguments));
    return y;
}

std::vector<float> levelArguments()
{
    std::vector<float> dB;
    addSampled (dB, -0.0f, std::nextafter (-100.0f, 0.0f));
    addSampled (dB, 0.0f, 100.0f);
    addSpecials (dB);
    for (float edge : { -100.0f, -99.99f, 0.0f, 24.0f, 100.0f, -140.0f, 1.0e30f, -1.0e30f })
        addNeighbours (dB, edge, 8);
    // The parameter grid as hosts set it: two-decimal texts and normalised
    // steps of Trim (-12 ... 12), Threshold (-80 ... 0) and Boost (0 ... 24).
    for (int i = -8000; i <= 2400; ++i)
        dB.push_back ((float) (i / 100.0));
    for (auto [lo, hi] : { std::pair { -12.0f, 12.0f }, std::pair { -80.0f, 0.0f }, std::pair { 0.0f, 24.0f } })
        for (int i = 0; i <= 1000; ++i)
            dB.push_back (lo + (hi - lo) * ((float) i / 1000.0f));
    dB.insert (dB.end(), std::begin (hardDecibels), std::end (hardDecibels));
    return dB;
}

// The arguments where ours and the reference differ in any bit, listed (at
// most ten); empty when they agree everywhere.
template <typename Ours, typename Reference>
std::string mismatches (const std::vector<float>& arguments, Ours ours, Reference reference)
{
    std::ostringstream out;
    int count = 0;
    for (float x : arguments)
        if (bitsOf (ours (x)) != bitsOf (reference (x)) && ++count <= 10)
            out << std::hexfloat << "x=" << x << " ours " << ours (x) << " library " << reference (x) << "; ";
    if (count > 10)
        out << count << " mismatches in all";
    return out.str();
}

float ourExp (float x) { return DSP::Exponentials::exp (x); }
float ourExp10 (float y) { return DSP::Exponentials::exp10 (y); }
float ourGain (float decibels) { return DSP::Decibels::decibelsToGain (decibels); }
} // namespace

TEST (Exponentials, ExpMatchesTheCLibraryOverTheCoefficientExponents)
{
    EXPECT_EQ (mismatches (expArguments(), ourExp, libraryExp), "");
}

TEST (Exponentials, Exp10MatchesTheCLibraryAtItsEdgesAndHardCases)
{
    EXPECT_EQ (mismatches (exp10Arguments(), ourExp10, libraryExp10), "");
}

TEST (Exponentials, LevelConversionMatchesTheCLibraryOverTheLevels)
{
    EXPECT_EQ (mismatches (levelArguments(), ourGain, libraryGain), "");
}

TEST (Exponentials, SpecialValues)
{
    struct Case
    {
        float x, exp, exp10;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },         { -0.0f, 1.0f, 1.0f },    { inf, inf, inf },
        { -inf, 0.0f, 0.0f },         { -104.0f, 0.0f, 0.0f },  { 1.0f, 2.71828183f, 10.0f },
        { 2.0f, 7.3890561f, 100.0f }, { -1000.0f, 0.0f, 0.0f }, { 1000.0f, inf, inf },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (bitsOf (ourExp (c.x)), bitsOf (c.exp)) << c.x;
        EXPECT_EQ (bitsOf (ourExp10 (c.x)), bitsOf (c.exp10)) << c.x;
    }

    // A NaN comes back as the same NaN, quietened; a NaN level is silence.
    for (auto bits : nanBits)
    {
        EXPECT_EQ (bitsOf (ourExp (fromBits (bits))), bits | 0x00400000u);
        EXPECT_EQ (bitsOf (ourExp10 (fromBits (bits))), bits | 0x00400000u);
        EXPECT_EQ (bitsOf (ourGain (fromBits (bits))), bitsOf (0.0f));
    }
}

TEST (Exponentials, EnvelopeCoefficientIsTheLibraryExponential)
{
    DSP::Dynamics::Templates::EnvelopeDetector detector (10.0f);
    for (float hz : { 44100.0f, 192000.0f * 4.0f })
        for (float ms : { 0.01f, 1.0f, 10.0f, 37.3f, 250.0f })
        {
            detector.setSampleRate (hz);
            detector.setTime (ms);
            detector.update();
            EXPECT_EQ (bitsOf (detector.getCoefficient()), bitsOf (libraryExp (-1000.0f / (ms * hz))))
                << ms << " ms " << hz << " Hz";
        }
}

// The rounding to float hides most errors of the pair it rounds (only about
// one argument in 10^9 lies within a unit of a double from a float midpoint),
// so the accuracy the functions rest on is checked before that rounding,
// against the C library's long double exp and pow where long double has a
// 64-bit significand (x86): the pair must be within 2^-61 of the true value;
// the comparison itself is good to about 2^-63.
TEST (Exponentials, PairBeforeRoundingIsWithin2ToTheMinus61)
{
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "no long double reference precise enough";

    using namespace DSP::Exponentials::detail;
    const long double bound = 0x1p-61L;
    const auto relativeError = [] (DoubleDouble e, long double exact)
    {
        return std::fabs (((long double) e.hi + (long double) e.lo - exact) / exact);
    };

    long double worstExp = 0.0L, worstExp10 = 0.0L;
    std::vector<float> x;
    addSampled (x, -0.0f, -104.0f, 9973);
    addSampled (x, 0.0f, 88.0f, 9973);
    x.insert (x.end(), std::begin (hardExpArguments), std::end (hardExpArguments));
    for (float v : x)
        worstExp = std::max (worstExp, relativeError (expOfPair ((double) v, 0.0), std::exp ((long double) v)));

    std::vector<float> y;
    addSampled (y, -0.0f, -38.0f, 9973);
    addSampled (y, 0.0f, 38.0f, 9973);
    y.insert (y.end(), std::begin (hardExp10Arguments), std::end (hardExp10Arguments));
    for (float v : y)
    {
        const auto e = expOfPair ((double) v * ln10Hi, (double) v * ln10Lo);
        worstExp10 = std::max (worstExp10, relativeError (e, std::pow (10.0L, (long double) v)));
    }

    EXPECT_LT (worstExp, bound) << "log2 of the worst error: " << (double) std::log2 (worstExp);
    EXPECT_LT (worstExp10, bound) << "log2 of the worst error: " << (double) std::log2 (worstExp10);
}

#if defined(__i386__) || defined(__x86_64__)
namespace
{
// Sets the x87 unit of the calling thread to 53-bit precision, as Windows
// starts its threads, and returns the control word read back.
unsigned short setX87DoublePrecision()
{
    const unsigned short doublePrecision = 0x027f;
    unsigned short readBack = 0;
    __asm__ __volatile__("fldcw %0" : : "m"(doublePrecision));
    __asm__ __volatile__("fnstcw %0" : "=m"(readBack));
    return readBack;
}
} // namespace

TEST (Exponentials, SameFloatsOnAThreadWithX87AtDoublePrecision)
{
    const auto x = expArguments(), y = exp10Arguments(), dB = levelArguments();

    unsigned short controlWord = 0;
    std::vector<float> expOnThread, exp10OnThread, gainOnThread;
    std::thread thread (
        [&]
        {
        controlWord = setX87DoublePrecision();
        for (float v : x)
            expOnThread.push_back (ourExp (v));
        for (float v : y)
            exp10OnThread.push_back (ourExp10 (v));
        for (float v : dB)
            gainOnThread.push_back (ourGain (v));
    });
    thread.join();

    ASSERT_EQ (controlWord, 0x027f);
    int differences = 0;
    for (size_t i = 0; i < x.size(); ++i)
        differences += bitsOf (expOnThread[i]) != bitsOf (libraryExp (x[i]));
    for (size_t i = 0; i < y.size(); ++i)
        differences += bitsOf (exp10OnThread[i]) != bitsOf (libraryExp10 (y[i]));
    for (size_t i = 0; i < dB.size(); ++i)
        differences += bitsOf (gainOnThread[i]) != bitsOf (libraryGain (dB[i]));
    EXPECT_EQ (differences, 0);
}
#endif
