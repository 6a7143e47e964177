#include <dsp/Decibels.h>
#include <dsp/Exponentials.h>
#include <dsp/dynamics/EnvelopeDetector.h>

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

float libraryExp (float x)   { return (float) std::exp ((double) x); }
float libraryExp10 (float y) { return (float) std::pow (10.0, (double) y); }

// The level conversion as the plug-in computed it with the C library.
float libraryGain (float decibels)
{
    return decibels > -100.0f ? (float) std::pow (10.0, (double) (decibels * 0.05f)) : 0.0f;
}

constexpr float inf = std::numeric_limits<float>::infinity();

// NaNs of both signs, quiet and signalling, with and without payload.
const std::uint32_t nanBits[] = { 0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0x7f800001u, 0xff812345u, 0x7fffffffu };

// Every 997th float bit pattern from `from` up to `to` (same sign, both ends
// included): walks the whole range, mantissas and exponents alike.
void addEvery997th (std::vector<float>& into, float from, float to)
{
    const auto first = bitsOf (from), last = bitsOf (to);
    for (auto bits = first; bits < last; bits += 997u)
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

// Arguments whose C library result lies within a few units in the last place
// of a double from a point half-way between two floats: here the last bits of
// the double decide the float, so an algorithm slightly less accurate than
// the library would round some of them the other way. Found by
// tests/exhaustive over every float argument.
const float hardExpArguments[] = { 0.0f };
const float hardExp10Arguments[] = { 0.0f };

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
            for (int i = 100; i <= 25000; i += 7)  // 1 ... 250 ms
                exponents.push_back (-1000.0f / ((float) (i / 100.0) * hz));
        }
    return exponents;
}

std::vector<float> expArguments()
{
    std::vector<float> x;
    addEvery997th (x, -0.0f, -104.0f);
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
    addEvery997th (dB, -0.0f, std::nextafter (-100.0f, 0.0f));
    addEvery997th (dB, 0.0f, 100.0f);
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

float ourExp (float x)             { return DSP::Exponentials::exp (x); }
float ourExp10 (float y)           { return DSP::Exponentials::exp10 (y); }
float ourGain (float decibels)     { return DSP::Decibels::decibelsToGain (decibels); }
} // namespace

TEST (Exponentials, ExpMatchesTheCLibraryOverTheCoefficientExponents)
{
    EXPECT_EQ (mismatches (expArguments(), ourExp, libraryExp), "");
}

TEST (Exponentials, Exp10MatchesTheCLibraryAtItsEdgesAndHardCases)
{
    EXPECT_EQ (mismatches (exp10Arguments(), ourExp10, libraryExp10), "");
}

TEST (Exponentials, LevelConversionMatchesTheCLibraryOverEveryLevel)
{
    EXPECT_EQ (mismatches (levelArguments(), ourGain, libraryGain), "");
}

TEST (Exponentials, SpecialValues)
{
    struct Case { float x, exp, exp10; };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },     { -0.0f, 1.0f, 1.0f },  { inf, inf, inf },
        { -inf, 0.0f, 0.0f },     { -104.0f, 0.0f, 0.0f }, { 1.0f, 2.71828183f, 10.0f },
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
            EXPECT_EQ (bitsOf (detector.getCoefficient()), bitsOf (libraryExp (-1000.0f / (ms * hz)))) << ms << " ms " << hz << " Hz";
        }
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
    __asm__ __volatile__ ("fldcw %0" : : "m" (doublePrecision));
    __asm__ __volatile__ ("fnstcw %0" : "=m" (readBack));
    return readBack;
}
} // namespace

TEST (Exponentials, SameFloatsOnAThreadWithX87AtDoublePrecision)
{
    const auto x = expArguments(), y = exp10Arguments(), dB = levelArguments();

    unsigned short controlWord = 0;
    std::vector<float> expOnThread, exp10OnThread, gainOnThread;
    std::thread thread ([&]
    {
        controlWord = setX87DoublePrecision();
        for (float v : x)  expOnThread.push_back (ourExp (v));
        for (float v : y)  exp10OnThread.push_back (ourExp10 (v));
        for (float v : dB) gainOnThread.push_back (ourGain (v));
    });
    thread.join();

    ASSERT_EQ (controlWord, 0x027f);
    int differences = 0;
    for (size_t i = 0; i < x.size(); ++i)  differences += bitsOf (expOnThread[i]) != bitsOf (libraryExp (x[i]));
    for (size_t i = 0; i < y.size(); ++i)  differences += bitsOf (exp10OnThread[i]) != bitsOf (libraryExp10 (y[i]));
    for (size_t i = 0; i < dB.size(); ++i) differences += bitsOf (gainOnThread[i]) != bitsOf (libraryGain (dB[i]));
    EXPECT_EQ (differences, 0);
}
#endif
