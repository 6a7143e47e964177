// Checks DSP::Exponentials against the C library for every float argument of a
// range, bit for bit, and the level conversion against the expression it
// replaces for every float level. Takes minutes, so ctest does not run it:
//
//     nice build/tests/exhaustive/exhaustive_exponentials [exp|exp10|decibels|all]
//
// "exp" and "exp10" cover all 2^32 float bit patterns (NaNs, infinities,
// zeros and subnormals included), "decibels" every float level in
// (-100, 100] through DSP::Decibels::decibelsToGain. Every mismatch is printed;
// the exit status is 0 only if there is none.
//
// It also prints every argument whose C library result (a double) lies within
// two double units in the last place of a point half-way between two floats:
// there the rounding to float depends on the last bits of the double, so these
// are the hardest cases for any other implementation (the unit tests keep a
// selection of them).

#include <dsp/Decibels.h>
#include <dsp/Exponentials.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t toBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

// How far d lies from the nearest point half-way between two floats, in units
// in the last place of d; -1 where that does not apply (zero, not finite, or
// outside the range of nonzero finite floats).
std::int64_t distanceToFloatMidpoint (double d)
{
    std::uint64_t bits;
    std::memcpy (&bits, &d, sizeof bits);
    const int exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    if (d == 0.0 || exponent > 127 || exponent < -149)
        return -1;

    // Bits of the fraction that the rounding to float drops: 29 for normal
    // floats, more for subnormal ones.
    const int dropped = 29 + (exponent < -126 ? -126 - exponent : 0);
    const std::uint64_t significand = (bits & ((std::uint64_t (1) << 52) - 1)) | (std::uint64_t (1) << 52);
    const auto low = (std::int64_t) (significand & ((std::uint64_t (1) << dropped) - 1));
    const auto half = std::int64_t (1) << (dropped - 1);
    return low > half ? low - half : half - low;
}

// Compares ours (x) with (float) reference (x) over the bit patterns
// [first, last] and prints each mismatch and each near-midpoint case; returns
// the number of mismatches.
template <typename Ours, typename Reference>
std::uint64_t check (const char* name, std::uint32_t first, std::uint32_t last, Ours ours, Reference reference)
{
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t checked = 0, mismatches = 0, nearMidpoint = 0;

    for (std::uint32_t bits = first;; ++bits)
    {
        const float x = fromBits (bits);
        const double exact = reference (x);
        const float got = ours (x), want = (float) exact;
        ++checked;

        const bool mismatch = toBits (got) != toBits (want);
        const auto distance = distanceToFloatMidpoint (exact);
        const bool near = distance >= 0 && distance <= 2;

        if (mismatch || near)
        {
            mismatches += mismatch ? 1 : 0;
            nearMidpoint += near ? 1 : 0;
            std::printf ("%s %s: x = %a (0x%08x): library double %a (%lld ulp from a float midpoint), "
                         "ours %a (0x%08x), reference %a (0x%08x)\n",
                         name, mismatch ? "MISMATCH" : "near midpoint", (double) x, bits, exact, (long long) distance,
                         (double) got, toBits (got), (double) want, toBits (want));
        }

        if (bits == last)
            break;
    }

    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf ("%s: %llu arguments, %llu mismatches, %llu near a float midpoint, %.1f s\n", name,
                 (unsigned long long) checked, (unsigned long long) mismatches, (unsigned long long) nearMidpoint,
                 seconds.count());
    std::fflush (stdout);
    return mismatches;
}

std::uint64_t checkExp()
{
    return check (
        "exp", 0u, 0xffffffffu,
        [] (float x)
        {
        return DSP::Exponentials::exp (x);
        },
        [] (float x)
        {
        return std::exp ((double) x);
    });
}

std::uint64_t checkExp10()
{
    return check (
        "exp10", 0u, 0xffffffffu,
        [] (float y)
        {
        return DSP::Exponentials::exp10 (y);
        },
        [] (float y)
        {
        return std::pow (10.0, (double) y);
    });
}

// Every float in (-100, 100]: the positive run [+0, 100] and the negative run
// [-0, next float above -100].
std::uint64_t checkDecibels()
{
    const auto ours = [] (float dB)
    {
        return DSP::Decibels::decibelsToGain (dB);
    };
    const auto before = [] (float dB)
    {
        return dB > -100.0f ? std::pow (10.0, (double) (dB * 0.05f)) : 0.0;
    };
    return check ("decibels >= +0", toBits (0.0f), toBits (100.0f), ours, before)
        + check ("decibels <= -0", toBits (-0.0f), toBits (-100.0f) - 1u, ours, before);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "all";
    std::uint64_t mismatches = 0;

    if (what == "exp" || what == "all")
        mismatches += checkExp();
    if (what == "exp10" || what == "all")
        mismatches += checkExp10();
    if (what == "decibels" || what == "all")
        mismatches += checkDecibels();

    if (what != "exp" && what != "exp10" && what != "decibels" && what != "all")
    {
        std::fprintf (stderr, "usage: %s [exp|exp10|decibels|all]\n", argv[0]);
        return 2;
    }

    return mismatches == 0 ? 0 : 1;
}
