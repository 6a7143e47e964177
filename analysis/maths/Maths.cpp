#include "Maths.h"

#include "MathsConstants.h"
#include "dsp/Exponentials.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace Maths
{
namespace
{
namespace C = Constants;
namespace X = DSP::Exponentials::detail;
using Pair = X::DoubleDouble;

constexpr double infinity = std::numeric_limits<double>::infinity();

// hi + lo == a + b exactly, for |a| >= |b|.
Pair fastTwoSum (double a, double b) noexcept
{
    const double s = a + b;
    return { s, b - (s - a) };
}

// Double-double arithmetic: each result within about 2^-104 of the exact one.
Pair add (Pair a, Pair b) noexcept
{
    const auto s = X::twoSum (a.hi, b.hi);
    const auto t = X::twoSum (a.lo, b.lo);
    const auto u = fastTwoSum (s.hi, s.lo + t.hi);
    return fastTwoSum (u.hi, u.lo + t.lo);
}

Pair multiply (Pair a, Pair b) noexcept
{
    const auto p = X::twoProduct (a.hi, b.hi);
    return fastTwoSum (p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Pair divide (Pair a, Pair b) noexcept
{
    const double q1 = a.hi / b.hi;
    auto r = add (a, multiply (b, { -q1, 0.0 }));
    const double q2 = r.hi / b.hi;
    r = add (r, multiply (b, { -q2, 0.0 }));
    const double q3 = r.hi / b.hi;
    return add (fastTwoSum (q1, q2), { q3, 0.0 });
}

// The sum of c[i] z^i. The terms from pairTerms on are summed in plain
// double: together they are small beside the first ones, and so are their
// rounding errors. The first terms are summed in double-double.
template <size_t n>
Pair polynomial (const double (&c)[n][2], Pair z, size_t pairTerms) noexcept
{
    double tail = 0.0;

    for (auto i = n; i-- > pairTerms;)
        tail = tail * z.hi + c[i][0];

    Pair sum { tail, 0.0 };

    for (auto i = pairTerms; i-- > 0;)
        sum = add (multiply (sum, z), { c[i][0], c[i][1] });

    return sum;
}

// Ziv's test: whether every value within relativeError of v rounds to the
// same double as v does; that double goes to result.
bool roundsSurely (Pair v, double relativeError, double& result) noexcept
{
    const auto s = X::twoSum (v.hi, v.lo);
    const double margin = std::abs (s.hi) * relativeError;
    result = s.hi;
    return s.hi + (s.lo + margin) == s.hi && s.hi + (s.lo - margin) == s.hi;
}

// An integer-valued double near x (x below 2^51 in magnitude).
double nearestInteger (double x) noexcept { return (x + X::roundingShift) - X::roundingShift; }
} // namespace

namespace
{
// exp's arguments beyond which the result rounds to infinity or to zero:
// ln of the largest double, rounded down, and ln 2^-1075.
constexpr double expOverflow = 0x1.62e42fefa39efp+9;
constexpr double expUnderflow = -0x1.74910d52d3052p+9;

// v * 2^m rounded once to double, for v near 1 (0.9 to 2.1): where the
// result is subnormal, v is first rounded to the multiple of the quantum that
// becomes the subnormal step, and the scaling is then exact.
double scaled (Pair v, int m) noexcept
{
    if (m > -1022)
    {
        const int half = m / 2;
        return (v.hi + v.lo) * X::powerOfTwo (half) * X::powerOfTwo (m - half);
    }

    const double quantum = X::powerOfTwo (-1074 - m);
    const double shift = X::roundingShift * quantum;
    const double onGrid = (v.hi + shift) - shift;
    const double rest = (v.hi - onGrid) + v.lo;
    const double step = rest > 0.5 * quantum ? quantum : rest < -0.5 * quantum ? -quantum : 0.0;
    return (onGrid + step) * X::powerOfTwo (m + 64) * X::powerOfTwo (-64);
}

// e^x in double-double: x = (32 m + j) ln2/32 + r, |r| <= ln2/64 + tiny,
// e^x = 2^m 2^(j/32) e^r; returns 2^(j/32) e^r and m.
Pair expPair (double x, int& m) noexcept
{
    const double kd = nearestInteger (x * C::stepsPerLn2);
    const int k = (int) kd;

    // x - k ln2/32: the first difference is exact, the rest a pair.
    auto r = X::twoSum (x - kd * C::expStep[0], -kd * C::expStep[1]);
    r = add (r, X::twoProduct (-kd, C::expStep[2]));

    const int j = k & 31;
    m = (k - j) / 32;
    const auto er = polynomial (C::expCoefficients, r, std::size (C::expCoefficients));
    return multiply (er, { X::powersOfTwo[j][0], X::powersOfTwo[j][1] });
}
} // namespace

double exp (double x) noexcept
{
    if (x != x)
        return x + x;
    if (x > expOverflow)
        return infinity;
    if (x < expUnderflow)
        return 0.0;

    // The plug-in's exponential (error below 2^-62 relative, for |x| <= 240)
    // first; the pair evaluation where that does not decide the rounding.
    double result = 0.0;

    if (std::abs (x) <= 240.0 && roundsSurely (X::expOfPair (x, 0.0), 0x1p-61, result))
        return result;

    int m = 0;
    const auto e = expPair (x, m);
    return scaled (e, m);
}

namespace
{
// x = k pi/2 + r with |r| <= pi/4 (a little more where k rounds), r as a
// pair; quadrant is k mod 4.
Pair reduce (double x, int& quadrant) noexcept
{
    const double t = x * C::quadrantsPerRadian;
    const double kd = std::abs (t) < 0x1p51 ? nearestInteger (t) : std::floor (t);
    quadrant = (int) (kd - 4.0 * std::floor (kd * 0.25));

    auto r = X::twoSum (x - kd * C::halfPi[0], -kd * C::halfPi[1]);
    r = add (r, { -kd * C::halfPi[2], 0.0 });
    return add (r, X::twoProduct (-kd, C::halfPi[3]));
}

// sin (k pi/2 + r) for quadrant = k mod 4: sin r, cos r, -sin r, -cos r.
Pair sineInQuadrant (Pair r, int quadrant, size_t pairTerms) noexcept
{
    const auto z = multiply (r, r);
    const auto v = (quadrant & 1) != 0 ? polynomial (C::cosCoefficients, z, pairTerms)
                                       : multiply (r, polynomial (C::sinCoefficients, z, pairTerms));
    return (quadrant & 2) != 0 ? Pair { -v.hi, -v.lo } : v;
}

// sin (x + turns pi/2).
double sine (double x, int turns) noexcept
{
    int quadrant = 0;
    const auto r = reduce (x, quadrant);
    quadrant = (quadrant + turns) & 3;

    // Three leading terms in pairs: the rest's rounding errors stay below
    // 2^-64 of the result. All fourteen in pairs where that is not enough.
    double result = 0.0;

    if (roundsSurely (sineInQuadrant (r, quadrant, 3), 0x1p-62, result))
        return result;

    const auto v = sineInQuadrant (r, quadrant, std::size (C::sinCoefficients));
    return v.hi + v.lo;
}
} // namespace

double sin (double x) noexcept
{
    if (x != x || std::abs (x) == infinity)
        return x - x; // NaN
    if (std::abs (x) < 0x1p-26)
        return x; // sin x rounds to x (and keeps the sign of zero)
    return sine (x, 0);
}

double cos (double x) noexcept
{
    if (x != x || std::abs (x) == infinity)
        return x - x;
    if (std::abs (x) < 0x1p-27)
        return 1.0; // cos x rounds to 1
    return sine (x, 1);
}

double log10 (double x) noexcept
{
    if (x != x)
        return x + x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -infinity;
    if (x == infinity)
        return x;

    // x = 2^e m with sqrt(1/2) <= m < sqrt(2), subnormals made normal first.
    int e = 0;

    if (x < std::numeric_limits<double>::min())
    {
        x *= 0x1p54;
        e = -54;
    }

    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    e += (int) ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffu) | 0x3ff0000000000000u;
    double m = 0.0;
    std::memcpy (&m, &bits, sizeof m);

    if (m > 0x1.6a09e667f3bcdp+0)
    {
        m *= 0.5;
        ++e;
    }

    // ln m = 2 atanh s = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1)/(m + 1), |s| < 0.172.
    const auto s = divide ({ m - 1.0, 0.0 }, X::twoSum (m, 1.0));
    const auto lnM = multiply ({ 2.0 * s.hi, 2.0 * s.lo },
                               polynomial (C::logCoefficients, multiply (s, s), std::size (C::logCoefficients)));

    // ln x = e ln2 + ln m; e times ln2's head is exact.
    const auto ed = (double) e;
    auto lnX = add (X::twoProduct (ed, C::ln2[1]), { ed * C::ln2[0], 0.0 });
    lnX = add (lnX, { ed * C::ln2[2], 0.0 });
    lnX = add (lnX, lnM);

    const auto v = multiply (lnX, { C::inverseLn10[0], C::inverseLn10[1] });
    return v.hi + v.lo;
}
} // namespace Maths
