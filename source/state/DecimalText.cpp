#include "DecimalText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace DecimalText
{
namespace
{
constexpr int maxSignificantDigits = 17 + 1;   // one more than a double holds, for rounding
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int maxExponentDigits = 9;   // what an int always holds

// The exponent as three digits (it is at most 309 here).
char* writeExponentDigits (int exponent, char* destination) noexcept
{
    for (int divisor = 100; divisor > 1; divisor /= 10)
    {
        const auto digit = exponent / divisor;
        *destination++ = (char) ('0' + digit);
        exponent -= digit * divisor;
    }

    *destination++ = (char) ('0' + exponent);
    return destination;
}

// strtod_l's answer for the buffer: the correctly rounded double of its
// longest valid prefix, 0 when there is none, infinity or a signed zero when
// the value lies beyond the doubles.
double parseBuffer (const char* begin, const char* end, bool isNegative, bool exponentIsNegative) noexcept
{
    double value = 0.0;
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
        return exponentIsNegative ? (isNegative ? -0.0 : 0.0) : (isNegative ? -infinity : infinity);

    return result.ec == std::errc() ? value : 0.0;
}
} // namespace

double toDouble (juce::CharPointer_UTF8 text) noexcept
{
    // "-", 18 digits, ".", "e-", three exponent digits.
    char buffer[maxSignificantDigits + 7 + 1] = {};
    auto* writePtr = buffer;
    bool isNegative = false;

    const auto endOfWhitespace = text.findEndOfWhitespace();
    text = endOfWhitespace;
    auto c = *text;

    if (c == '-')
    {
        isNegative = true;
        *writePtr++ = '-';
    }

    if (c == '-' || c == '+')
        c = *++text;

    if (c == 'n' || c == 'N')
        return (text[1] == 'a' || text[1] == 'A') && (text[2] == 'n' || text[2] == 'N')
                   ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (c == 'i' || c == 'I')
        return (text[1] == 'n' || text[1] == 'N') && (text[2] == 'f' || text[2] == 'F')
                   ? (isNegative ? -infinity : infinity) : 0.0;

    int numSigFigs = 0, extraExponent = 0;
    bool decimalPointFound = false, leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            if (decimalPointFound)
            {
                if (numSigFigs >= maxSignificantDigits)
                    continue;
            }
            else
            {
                // Integer digits past the 18th only scale the number.
                if (numSigFigs >= maxSignificantDigits)
                {
                    ++extraExponent;
                    continue;
                }

                if (numSigFigs == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *writePtr++ = (char) ('0' + digit);
            ++numSigFigs;
        }
        else if (! decimalPointFound && *text == '.')
        {
            ++text;
            *writePtr++ = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && numSigFigs == 0)
        return 0.0;

    bool exponentIsNegative = false;

    if (*text == 'e' || *text == 'E')
    {
        *writePtr++ = 'e';
        bool parsedExponentIsPositive = true;

        c = *++text;

        if (c == '-')
            parsedExponentIsPositive = false;

        if (c == '-' || c == '+')
            ++text;

        // JUCE gathers the exponent in an int without a bound, which ten or
        // more significant digits overflow (undefined behaviour). Every such
        // exponent lies far beyond any double: it reads as 999999999, which
        // gives the same infinity or zero.
        int exponent = 0, significantDigits = 0;

        while (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            if (digit == 0 && exponent == 0)
                continue;

            exponent = ++significantDigits <= maxExponentDigits ? exponent * 10 + digit : 999999999;
        }

        exponent = extraExponent + (parsedExponentIsPositive ? exponent : -exponent);

        if (exponent < 0)
        {
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
                return isNegative ? -0.0 : 0.0;

            *writePtr++ = '-';
            exponent = -exponent;
            exponentIsNegative = true;
        }
        else if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        {
            return isNegative ? -infinity : infinity;
        }

        writePtr = writeExponentDigits (exponent, writePtr);
    }
    else if (extraExponent > 0)
    {
        *writePtr++ = 'e';
        writePtr = writeExponentDigits (extraExponent, writePtr);
    }

    return parseBuffer (buffer, writePtr, isNegative, exponentIsNegative);
}
} // namespace DecimalText
