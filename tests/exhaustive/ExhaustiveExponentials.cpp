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

// Compares ours (x) with reference (x) over the bit patterns [first, last] and
// prints each mismatch; returns the number of mismatches.
template <typename Ours, typename Reference>
std::uint64_t check (const char* name, std::uint32_t first, std::uint32_t last, Ours ours, Reference reference)
{
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t checked = 0, mismatches = 0;

    for (std::uint32_t bits = first;; ++bits)
    {
        const float x = fromBits (bits);
        const float got = ours (x), want = reference (x);
        ++checked;

        if (toBits (got) != toBits (want))
        {
            ++mismatches;
            std::printf ("%s mismatch: x = %a (0x%08x): ours %a (0x%08x), reference %a (0x%08x)\n",
                         name, (double) x, bits, (double) got, toBits (got), (double) want, toBits (want));
        }

        if (bits == last)
            break;
    }

    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf ("%s: %llu arguments, %llu mismatches, %.1f s\n", name, (unsigned long long) checked,
                 (unsigned long long) mismatches, seconds.count());
    std::fflush (stdout);
    return mismatches;
}

std::uint64_t checkExp()
{
    return check ("exp", 0u, 0xffffffffu, [] (float x) { return DSP::Exponentials::exp (x); },
                  [] (float x) { return (float) std::exp ((double) x); });
}

std::uint64_t checkExp10()
{
    return check ("exp10", 0u, 0xffffffffu, [] (float y) { return DSP::Exponentials::exp10 (y); },
                  [] (float y) { return (float) std::pow (10.0, (double) y); });
}

// Every float in (-100, 100]: the positive run [+0, 100] and the negative run
// [-0, next float above -100].
std::uint64_t checkDecibels()
{
    const auto ours = [] (float dB) { return DSP::Decibels::decibelsToGain (dB); };
    const auto before = [] (float dB)
    {
        return dB > -100.0f ? (float) std::pow (10.0, (double) (dB * 0.05f)) : 0.0f;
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
