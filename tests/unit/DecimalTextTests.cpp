// DecimalText reads numbers as JUCE's String::getDoubleValue does on Linux,
// bit for bit (the Windows build has no other way to get those answers:
// JUCE's MinGW build reads numbers differently).

#include <state/DecimalText.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
std::uint64_t bitsOf (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// JUCE gathers an exponent's digits in an int without a bound: with ten or
// more significant digits it overflows (undefined behaviour), so JUCE has no
// answer to compare with there. (DecimalText reads such an exponent as
// 999999999.)
bool exponentsFitAnInt (const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E')
            continue;

        auto j = i + 1;

        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;

        while (j < text.size() && text[j] == '0')
            ++j;

        size_t digits = 0;

        while (j + digits < text.size() && text[j + digits] >= '0' && text[j + digits] <= '9')
            ++digits;

        if (digits > 9)
            return false;
    }

    return true;
}

// Both readers agree on the value's bits (every NaN counts as the same).
void expectSameAsJuce (const std::string& text)
{
    const auto juceValue = juce::String::fromUTF8 (text.data(), (int) text.size()).getDoubleValue();
    const auto ourValue = DecimalText::toDouble (juce::String::fromUTF8 (text.data(), (int) text.size()));

    if (std::isnan (juceValue))
        EXPECT_TRUE (std::isnan (ourValue)) << '"' << text << '"';
    else
        EXPECT_EQ (bitsOf (ourValue), bitsOf (juceValue))
            << '"' << text << "\" JUCE " << juceValue << ", ours " << ourValue;
}
} // namespace

TEST (DecimalText, ReadsEveryFormLikeJuce)
{
    const std::vector<std::string> texts {
        // plain numbers, signs, spaces, what follows the number
        "0",
        "-0",
        "+0",
        "0.0",
        "-0.0",
        "1",
        "-1",
        "+1",
        "  -40",
        "\t\n 12.5",
        "-40.00",
        "0.50",
        "24 dB",
        "1.5.5",
        "--1",
        "+-1",
        "- 1",
        // no digits, words
        "",
        " ",
        ".",
        "-.",
        "+.",
        "0.",
        ".5",
        "-.5",
        "5.",
        "e5",
        ".e5",
        "0.e5",
        "5.e3",
        "-",
        "+",
        "abc",
        "x1",
        "nan",
        "NaN",
        "-nan",
        "nana",
        "na",
        "inf",
        "-Inf",
        "INFINITY",
        "in",
        "+inf",
        // leading and trailing zeros, many digits
        "0000000000000000000000001",
        "000.000000000000000000000001",
        "1.000000000000000000000000001",
        "123456789012345678901234567890",
        "0.123456789012345678901234567890",
        "12345678901234567890.123456789",
        "99999999999999999999",
        "-0.000000000000000000000000000000000000000000001",
        // exponents
        "1e",
        "1e+",
        "1e-",
        "1E5",
        "1e+5",
        "1e-5",
        "1e05",
        "1e0000000000000000005",
        "2.5e-3",
        "-7.25E+2",
        "1e308",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "1e309",
        "1e310",
        "-1e400",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062328e-324",
        "2.4703282292062327e-324",
        "1e-320",
        "1e-323",
        "1e-324",
        "1e-400",
        "-1e-400",
        "123456789012345678901234e-330",
        "0.0000001e315",
        "1e999999999",
        "1e-999999999",
        "-1e999999999",
        "1234567890123456789012345678901234567890e-30",
        // the state chunk's own numbers and typed parameter text
        "-40.000000000000000000",
        "-39.990001678466796875",
        "0.10000000149011611938",
        "0.33000001311302185059",
        "16777217",
        "0.1",
        "0.3",
        "3.4028235677973366e38",
        "3.4028235677973367e38",
        "1.1754943508222875e-38",
    };

    for (const auto& text : texts)
        expectSameAsJuce (text);
}

TEST (DecimalText, ReadsPrintedNumbersLikeJuce)
{
    // Random doubles and floats printed with 6 to 21 significant digits, as
    // hosts, users and JUCE's own writer produce them.
    std::mt19937_64 random (20261213);
    char text[64];

    for (int i = 0; i < 20000; ++i)
    {
        std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));

        if (! std::isfinite (value))
            continue;

        if (i % 2 == 0)
            value = (double) (float) std::ldexp ((double) (bits >> 11) / 9007199254740992.0, (int) (bits % 80) - 40);

        std::snprintf (text, sizeof (text), "%.*g", 6 + i % 16, value);
        expectSameAsJuce (text);
    }
}

TEST (DecimalText, ExponentsBeyondAnIntGiveTheNumbersMagnitude)
{
    EXPECT_EQ (DecimalText::toDouble (juce::String ("1e99999999999")), std::numeric_limits<double>::infinity());
    EXPECT_EQ (DecimalText::toDouble (juce::String ("-1e99999999999")), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (bitsOf (DecimalText::toDouble (juce::String ("1e-99999999999"))), bitsOf (0.0));
    EXPECT_EQ (bitsOf (DecimalText::toDouble (juce::String ("-1e-99999999999"))), bitsOf (-0.0));
}

TEST (DecimalText, ReadsRandomTextLikeJuce)
{
    // Short strings over the characters a number is made of.
    std::mt19937 random (12345);
    const char alphabet[] = "0123456789.eE+- 00009";

    for (int i = 0; i < 50000; ++i)
    {
        std::string text (1 + random() % 24, ' ');

        for (auto& c : text)
            c = alphabet[random() % (sizeof (alphabet) - 1)];

        if (exponentsFitAnInt (text))
            expectSameAsJuce (text);
    }
}
