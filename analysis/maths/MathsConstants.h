/*
 * Supplies what argument reduction and series summation need beyond double precision. A reciprocal
 * turns an argument into an integer quotient, the matching split constant takes that many steps
 * away again, and a coefficient table sums the series on the small remainder. Each split value is
 * an unevaluated sum, so its elements must change together. Hexadecimal literals fix the exact
 * bits, which decimal ones would leave to a conversion.
 */
#pragma once

// The constants of Maths.cpp, printed by tools/render/maths/constants.py
// (exact rational arithmetic, no C library). Pairs are hi + lo; "parts" are
// a value split into doubles whose heads have few enough bits that their
// product with an integer quotient stays exact.
namespace Maths::Constants
{
// Only selects the nearest step, so one double is enough: x = 1 gives 46.17, hence quotient 46 and
// a remainder of 1 - 46 ln2/32, about 0.0036.
constexpr double stepsPerLn2 = 0x1.71547652b82fep+5; // 32 / ln2
// A 36-bit head leaves 17 of a double's 53 bits for the quotient. Finite, nonzero results of exp
// need |x| below about 746, so quotients stay under 34500, which fits 16 bits.
inline constexpr double expStep[3] = { 0x1.62e42fefa0000p-6, 0x1.cf79abc9e0000p-45,
                                       0x1.d9cc01f97b57ap-84 }; // ln2 / 32, heads of 36 bits
constexpr double quadrantsPerRadian = 0x1.45f306dc9c883p-1;     // 2 / pi
// Heads of 33 bits leave 20 for the quotient, and 2^20 quarter turns are about 1.647e6 radians:
// this is where the 1.6e6 limit of sin and cos comes from. Longer heads would lower it.
inline constexpr double halfPi[4] = { 0x1.921fb54400000p+0, 0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69,
                                      0x1.b839a252049c1p-104 }; // heads of 33 bits
// The 11 bits left over hold any binary exponent of a double, down to -1074 for subnormals.
inline constexpr double ln2[3] = { 0x1.62e42fefa3800p-1, 0x1.ef35793c76800p-45,
                                   -0x1.9ff0342542fc3p-90 }; // a head of 42 bits
inline constexpr double inverseLn10[2] = { 0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57 };

// 1/n!; (-1)^i/(2i+1)!; (-1)^i/(2i)!; 1/(2i+1).
inline constexpr double expCoefficients[12][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.0000000000000p-1, 0x0.0p+0 },
    { 0x1.5555555555555p-3, 0x1.5555555555555p-57 },
    { 0x1.5555555555555p-5, 0x1.5555555555555p-59 },
    { 0x1.1111111111111p-7, 0x1.1111111111111p-63 },
    { 0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65 },
    { 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73 },
    { 0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76 },
    { 0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73 },
    { 0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76 },
    { 0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80 },
};
// Entry i belongs to x^(2i+1) with its sign included: entry 2 is +1/120. For |x| up to pi/4 the
// first omitted term, x^29/29!, is about 2^-112 of x.
inline constexpr double sinCoefficients[14][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { -0x1.5555555555555p-3, -0x1.5555555555555p-57 },
    { 0x1.1111111111111p-7, 0x1.1111111111111p-63 },
    { -0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73 },
    { 0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73 },
    { -0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80 },
    { 0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87 },
    { -0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97 },
    { 0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103 },
    { -0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112 },
    { 0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120 },
    { -0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130 },
    { 0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139 },
    { -0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149 },
};
// Entry i belongs to x^(2i), so entry 2 is +1/24.
inline constexpr double cosCoefficients[14][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { -0x1.0000000000000p-1, 0x0.0p+0 },
    { 0x1.5555555555555p-5, 0x1.5555555555555p-59 },
    { -0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65 },
    { 0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76 },
    { -0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76 },
    { 0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83 },
    { -0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92 },
    { 0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101 },
    { -0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107 },
    { 0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120 },
    { -0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124 },
    { 0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135 },
    { -0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143 },
};
// The series of atanh, without alternating signs: ln m = 2 (s + s^3/3 + s^5/5 + ...) with s = (m -
// 1)/(m + 1). The factor 2 is not in the table.
inline constexpr double logCoefficients[21][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.5555555555555p-2, 0x1.5555555555555p-56 },
    { 0x1.999999999999ap-3, -0x1.999999999999ap-57 },
    { 0x1.2492492492492p-3, 0x1.2492492492492p-57 },
    { 0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58 },
    { 0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59 },
    { 0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58 },
    { 0x1.1111111111111p-4, 0x1.1111111111111p-60 },
    { 0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61 },
    { 0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59 },
    { 0x1.8618618618618p-5, 0x1.8618618618618p-59 },
    { 0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60 },
    { 0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61 },
    { 0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59 },
    { 0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61 },
    { 0x1.0842108421084p-5, 0x1.0842108421084p-60 },
    { 0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61 },
    { 0x1.d41d41d41d41dp-6, 0x1.0750750750750p-60 },
    { 0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60 },
    { 0x1.a41a41a41a41ap-6, 0x1.0690690690690p-60 },
    { 0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61 },
};
} // namespace Maths::Constants
