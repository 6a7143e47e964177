#!/usr/bin/env python3
"""Prints the constants of source/dsp/Exponentials.h.

Every value is computed with Python's decimal module at 60 significant digits
and rounded to double (or to fewer bits where a product must stay exact) with
exact rational arithmetic, so the output does not depend on any C library.
"""
from decimal import Decimal, getcontext
from fractions import Fraction
import math

getcontext().prec = 60

LN2 = Fraction(Decimal(2).ln())
LN10 = Fraction(Decimal(10).ln())
STEPS = 32  # table entries per octave


def round_bits(value, bits):
    """value rounded to nearest (ties to even) with `bits` significant bits."""
    exponent = math.floor(math.log2(abs(value)))
    quantum = Fraction(2) ** (exponent - bits + 1)
    return round(value / quantum) * quantum


def split(value, hi_bits):
    """value as hi + lo: hi with `hi_bits` significant bits, lo the rest as a double."""
    hi = round_bits(value, hi_bits)
    lo = Fraction(float(value - hi))
    return hi, lo


# A float (24 bits) times ln10Hi is exact in double; k * stepHi is exact for
# |k| < 2^14, which covers every argument the header does not cut off.
ln10_hi, ln10_lo = split(LN10, 29)
step_hi, step_lo = split(LN2 / STEPS, 39)

print(f"ln10Hi = {float(ln10_hi).hex()}, ln10Lo = {float(ln10_lo).hex()}")
print(f"stepsPerLn2 = {float(STEPS / LN2).hex()}")
print(f"stepHi = {float(step_hi).hex()}, stepLo = {float(step_lo).hex()}")
for j in range(STEPS):
    exact = Fraction(Decimal(2) ** (Decimal(j) / STEPS))
    hi = Fraction(float(exact))
    lo = float(exact - hi)
    print(f"    {{ {float(hi).hex()}, {lo.hex()} }},")
