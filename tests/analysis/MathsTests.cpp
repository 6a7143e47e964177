// The renderer's own exp, sin, cos and log10 (tools/render/maths) against
// the correctly rounded value, computed in quadruple precision and rounded
// to double, over the arguments the renderer uses and beyond; and how often
// the C library (glibc here) differs from that value.
#include "analysis/maths/Maths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
 #include <quadmath.h>
using Quad = __float128;
// On x86 long double carries a 64-bit significand, too few for this reference, so the four
// wrappers use the 113-bit __float128 of libquadmath. The #else branch defines the same names on
// long double, so the code below need not know which is in use.
static Quad quadExp (Quad x) { return expq (x); }
static Quad quadSin (Quad x) { return sinq (x); }
static Quad quadCos (Quad x) { return cosq (x); }
static Quad quadLog10 (Quad x) { return log10q (x); }
#else
// Stops the build where long double has fewer than 113 significand bits. Where it is no wider than
// double, for example, the reference would carry no extra precision to round from.
static_assert (LDBL_MANT_DIG >= 113, "the reference needs quadruple precision");
using Quad = long double;
static Quad quadExp (Quad x) { return expl (x); }
static Quad quadSin (Quad x) { return sinl (x); }
static Quad quadCos (Quad x) { return cosl (x); }
static Quad quadLog10 (Quad x) { return log10l (x); }
#endif

namespace
{
// Ties the implementations of one function together, so that the same loops can run any of them
// through plain pointers.
struct Function
{
    const char* name;
    double (*ours) (double) noexcept;
    double (*library) (double);
    Quad (*quad) (Quad);
};

// The lambda takes a double, so the double overload of std::exp is the one called. It captures
// nothing, which lets it convert to the function pointer.
const Function expFunction { "exp", Maths::exp,
                             [] (double x)
                             {
    return std::exp (x);
                            },
                             quadExp };
const Function sinFunction { "sin", Maths::sin,
                             [] (double x)
                             {
    return std::sin (x);
                            },
                             quadSin };
const Function cosFunction { "cos", Maths::cos,
                             [] (double x)
                             {
    return std::cos (x);
                            },
                             quadCos };
const Function log10Function { "log10", Maths::log10,
                               [] (double x)
                               {
    return std::log10 (x);
                              },
                               quadLog10 };

// The correctly rounded value (quadruple precision carries 60 bits more than
// double: a rounding it gets wrong is practically out of reach).
double reference (const Function& f, double x) { return (double) f.quad ((Quad) x); }

// The comparison of bytes tells 0.0 from -0.0, which == would not. Two NaNs count as the same
// whatever their sign or payload, since only a NaN differs from itself.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0 || (a != a && b != b); }

// A deterministic spread of arguments in [low, high]: even steps with
// scrambled low bits (xorshift), so that neighbouring doubles are not all
// alike in their last bits.
std::vector<double> arguments (double low, double high, int count)
{
    std::vector<double> result;
    // The seed is fixed, so each call scrambles alike and a failing argument turns up again in the
    // next run. It must not be zero: xorshift would then give zero for ever.
    std::uint64_t state = 0x9e3779b97f4a7c15u;

    for (int i = 0; i < count; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift keeps 53 bits, so the factor is a fraction from 0 up to but not including 1.
        // Argument i thus falls, but for rounding, in the i-th of count equal cells: over [0, 500]
        // with 400000 arguments a cell is 0.00125 wide, and argument 2 lies between 0.0025 and
        // 0.00375.
        const auto x = low + (high - low) * ((double) i + (double) (state >> 11) * 0x1p-53) / (double) count;
        result.push_back (x);
    }

    return result;
}

struct Range
{
    // A reference, so the Function constants must be defined above the table and live as long as
    // it does.
    const Function& function;
    double low, high;
    int count;
    // Only for the messages; it has no effect on what is tested.
    const char* use;
};

// The renderer's arguments: the demo's decays and phases, the analysis's
// filter frequencies, release coefficients and levels; and the whole domain.
const Range ranges[] {
    { expFunction, -20.0, 0.0, 400000, "the demo's decays" },
    { expFunction, -0.01, 0.0, 20000, "the analysis's release coefficients" },
    { expFunction, -745.0, 709.0, 40000, "the whole domain" },
    { expFunction, -745.1, -708.0, 20000, "subnormal results" },
    { sinFunction, 0.0, 500.0, 400000, "the demo's phases" },
    { sinFunction, 0.0, 3.2, 40000, "the filters' frequencies" },
    { sinFunction, -1.5e6, 1.5e6, 40000, "the reduction's range" },
    { cosFunction, 0.0, 3.2, 40000, "the filters' frequencies" },
    { cosFunction, -1.5e6, 1.5e6, 40000, "the reduction's range" },
    { log10Function, 1.0e-8, 4.0, 200000, "peaks and hit levels" },
    { log10Function, 1.0e-300, 1.0e300, 40000, "the whole domain" },
};
} // namespace

TEST (RenderMaths, DenseArgumentsGiveTheCorrectlyRoundedValue)
{
    for (const auto& range : ranges)
    {
        // Counted afresh for each range, so one bad range does not use up the messages of the
        // next.
        int wrong = 0, libraryDiffers = 0;

        for (const auto x : arguments (range.low, range.high, range.count))
        {
            const auto expected = reference (range.function, x);

            // The && leaves wrong alone when the bits agree. Each mismatch is counted but only the
            // first five are reported: with seven, five messages appear and the check after the
            // loop shows 7.
            if (! sameBits (range.function.ours (x), expected) && ++wrong <= 5)
                ADD_FAILURE() << range.function.name << " (" << std::hexfloat << x << ") = " << range.function.ours (x)
                              << ", correctly rounded " << expected << std::defaultfloat;

            // Counted for the printed summary only; a difference in the C library never fails the
            // test.
            libraryDiffers += sameBits (range.function.library (x), expected) ? 0 : 1;
        }

        EXPECT_EQ (wrong, 0) << range.function.name << " over " << range.use;
        std::cout << range.function.name << " [" << range.low << ", " << range.high << "] (" << range.use
                  << "): " << range.count << " arguments, " << wrong
                  << " not correctly rounded; the C library differs in " << libraryDiffers << "\n";
    }
}

// Positive floats, as the analysis's levels are: every 4096th of them.
TEST (RenderMaths, Log10OfFloatsIsCorrectlyRounded)
{
    int wrong = 0, libraryDiffers = 0, count = 0;

    // Bit pattern 1 is the smallest subnormal and 0x7f800000 is infinity, which is left out. Each
    // power of two holds 2^23 floats, so the step takes 2048 from each, 522240 in all.
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 4096, ++count)
    {
        float f = 0.0f;
        std::memcpy (&f, &bits, sizeof f);
        // Widening a float to double is exact, so both sides get the very value of the float.
        const auto expected = reference (log10Function, (double) f);
        wrong += sameBits (Maths::log10 ((double) f), expected) ? 0 : 1;
        libraryDiffers += sameBits (std::log10 ((double) f), expected) ? 0 : 1;
    }

    EXPECT_EQ (wrong, 0);
    std::cout << "log10 of " << count << " floats: " << wrong << " not correctly rounded; the C library differs in "
              << libraryDiffers << "\n";
}

TEST (RenderMaths, EdgeCases)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto tiny = std::numeric_limits<double>::denorm_min();
    constexpr auto largest = std::numeric_limits<double>::max();

    // The field expected is read only for the first table; the second fills it with 0 and asks
    // reference() instead.
    struct Case
    {
        const Function& function;
        double x;
        double expected;
    };
    // The results are compared with sameBits, so the sign of a zero counts: sin (-0.0) has to give
    // -0.0. The argument 0x1.62e42fefa39f0p+9 is the first double whose exponential overflows; the
    // one just below it, still finite, is in the second table. At -746 the result is under half
    // the smallest subnormal and rounds to 0.
    const Case exact[] {
        { expFunction, 0.0, 1.0 },
        { expFunction, -0.0, 1.0 },
        { expFunction, 1.0e-300, 1.0 },
        { expFunction, inf, inf },
        { expFunction, -inf, 0.0 },
        { expFunction, nan, nan },
        { expFunction, 0x1.62e42fefa39f0p+9, inf },
        { expFunction, -746.0, 0.0 },
        { sinFunction, 0.0, 0.0 },
        { sinFunction, -0.0, -0.0 },
        { sinFunction, 1.0e-300, 1.0e-300 },
        { sinFunction, inf, nan },
        { sinFunction, -inf, nan },
        { sinFunction, nan, nan },
        { cosFunction, 0.0, 1.0 },
        { cosFunction, -1.0e-300, 1.0 },
        { cosFunction, inf, nan },
        { cosFunction, nan, nan },
        { log10Function, 1.0, 0.0 },
        { log10Function, 10.0, 1.0 },
        { log10Function, 1000.0, 3.0 },
        { log10Function, 1.0e22, 22.0 },
        { log10Function, 1.0e-5, -5.0 },
        { log10Function, 0.0, -inf },
        { log10Function, -0.0, -inf },
        { log10Function, -1.0, nan },
        { log10Function, inf, inf },
        { log10Function, nan, nan },
    };

    for (const auto& c : exact)
        EXPECT_TRUE (sameBits (c.function.ours (c.x), c.expected))
            << c.function.name << " (" << c.x << ") = " << c.function.ours (c.x);

    // Where no exact value is known, the correctly rounded one: the largest
    // and smallest results, half turns, the subnormal and largest arguments.
    const Case rounded[] {
        { expFunction, 1.0, 0 },
        { expFunction, 0x1.62e42fefa39efp+9, 0 },
        { expFunction, -708.0, 0 },
        { expFunction, 0x1p-30, 0 },
        { expFunction, -0x1p-30, 0 },
        { sinFunction, 3.141592653589793, 0 },
        { sinFunction, 1.5707963267948966, 0 },
        { sinFunction, 0x1p-26, 0 },
        { sinFunction, 355.0, 0 },
        { sinFunction, 103993.0, 0 },
        { cosFunction, 1.5707963267948966, 0 },
        { cosFunction, 0x1p-27, 0 },
        { cosFunction, 355.0, 0 },
        { log10Function, tiny, 0 },
        { log10Function, largest, 0 },
        { log10Function, 2.0, 0 },
        { log10Function, 0x1.6a09e667f3bcdp+0, 0 },
    };

    // 355 is very close to 113 times pi, so its sine is only about -3.0e-5: an argument reduction
    // that keeps too few digits of pi shows up here in the last bits.
    for (const auto& c : rounded)
        EXPECT_TRUE (sameBits (c.function.ours (c.x), reference (c.function, c.x)))
            << c.function.name << " (" << std::hexfloat << c.x << ") = " << c.function.ours (c.x)
            << ", correctly rounded " << reference (c.function, c.x) << std::defaultfloat;
}
