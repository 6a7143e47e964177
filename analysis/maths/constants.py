#!/usr/bin/env python3
"""Prints the constants of tools/render/maths/MathsConstants.h.

Every value is computed with Python's decimal module at 100 significant digits
and rounded to double (or to fewer bits where a product with an integer must
stay exact) with exact rational arithmetic, so that the output depends on no
C library. Run it and paste the output over the header's tables.
"""
from decimal import Decimal, getcontext
from fractions import Fraction
import math

getcontext().prec = 100


def pi():
    """pi to the context's precision (the recipe in the decimal module's documentation)."""
    getcontext().prec += 2
    three = Decimal(3)
    lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
    while s != lasts:
        lasts = s
        n, na = n + na, na + 8
        d, da = d + da, da + 32
        t = (t * n) / d
        s += t
    getcontext().prec -= 2
    return +s


PI = Fraction(pi())
LN2 = Fraction(Decimal(2).ln())
LN10 = Fraction(Decimal(10).ln())


def round_bits(value, bits):
    """value rounded to nearest (ties to even) with `bits` significant bits."""
    exponent = math.floor(math.log2(abs(value)))
    quantum = Fraction(2) ** (exponent - bits + 1)
    return round(value / quantum) * quantum


def parts(value, head_bits, count):
    """value as count doubles: count - 1 heads of head_bits bits, then a full double."""
    result = []
    for _ in range(count - 1):
        head = round_bits(value, head_bits)
        result.append(head)
        value -= head
    result.append(Fraction(float(value)))
    return result


def pair(value):
    """value as hi + lo, both doubles (about 106 bits)."""
    hi = Fraction(float(value))
    return hi, Fraction(float(value - hi))


def hexes(values):
    return ", ".join(float(v).hex() for v in values)


def table(name, values):
    print(f"inline constexpr double {name}[{len(values)}][2] = {{")
    for v in values:
        print(f"    {{ {hexes(pair(v))} }},")
    print("};")


# exp: k ln2/32 with |k| < 2^17 (|x| < 745): heads of 36 bits keep k * head exact.
print(f"stepsPerLn2 = {float(32 / LN2).hex()}")
print(f"expStep = {{ {hexes(parts(LN2 / 32, 36, 3))} }}")
# sin, cos: k pi/2 with |k| < 2^20: heads of 33 bits.
print(f"quadrantsPerRadian = {float(2 / PI).hex()}")
print(f"halfPi = {{ {hexes(parts(PI / 2, 33, 4))} }}")
# log: e ln2 with |e| < 1100: a head of 42 bits.
print(f"ln2 = {{ {hexes(parts(LN2, 42, 3))} }}")
print(f"inverseLn10 = {{ {hexes(pair(1 / LN10))} }}")

table("expCoefficients", [Fraction(1, math.factorial(n)) for n in range(12)])
table("sinCoefficients", [Fraction((-1) ** i, math.factorial(2 * i + 1)) for i in range(14)])
table("cosCoefficients", [Fraction((-1) ** i, math.factorial(2 * i)) for i in range(14)])
table("logCoefficients", [Fraction(1, 2 * i + 1) for i in range(21)])
