#include "DecimalText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>

namespace DecimalText
{
namespace
{
constexpr int maxSignificantDigits = 17 + 1; // one more than a double holds, for rounding
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int maxExponentDigits = 9; // what an int always holds

double signedInfinity (bool isNegative) noexcept { return isNegative ? -infinity : infinity; }
double signedZero (bool isNegative) noexcept { return isNegative ? -0.0 : 0.0; }

// Reads a number the way JUCE does, one part of its grammar after the other:
//   white space, sign, ("nan" | "inf" | mantissa [exponent])
// JUCE copies what it reads into a buffer for strtod_l, "-", at most 18
// significant digits, ".", "e-" and three exponent digits; so does this.
class NumberReader
{
public:
    explicit NumberReader (juce::CharPointer_UTF8 t) noexcept : text (t.findEndOfWhitespace()) {}

    double read() noexcept
    {
        readSign();

        if (const auto word = readWord())
            return *word;

        if (! readMantissa())
            return 0.0;

        if (const auto beyondDoubles = readExponent())
            return *beyondDoubles;

        return convert();
    }

private:
    juce::CharPointer_UTF8 text;
    char buffer[maxSignificantDigits + 7 + 1] = {};
    char* end = buffer;
    bool isNegative = false, exponentIsNegative = false;
    int extraExponent = 0; // the integer digits past the 18th

    void add (char c) noexcept { *end++ = c; }

    void readSign() noexcept
    {
        if (*text == '-')
        {
            isNegative = true;
            add ('-');
        }

        if (*text == '-' || *text == '+')
            ++text;
    }

    // "nan" and "inf" in any letter case; another word starting with n or i reads as 0.
    std::optional<double> readWord() const noexcept
    {
        if (*text == 'n' || *text == 'N')
            return startsWithWord ("nan") ? std::numeric_limits<double>::quiet_NaN() : 0.0;

        if (*text == 'i' || *text == 'I')
            return startsWithWord ("inf") ? signedInfinity (isNegative) : 0.0;

        return std::nullopt;
    }

    // Whether the text goes on with the rest of a three-letter word, whose
    // first letter has been seen; JUCE reads no further than the first
    // letter that differs.
    bool startsWithWord (const char* word) const noexcept
    {
        for (int k = 1; k < 3; ++k)
            if (text[k] != (juce::juce_wchar) word[k] && text[k] != (juce::juce_wchar) (word[k] - 'a' + 'A'))
                return false;

        return true;
    }

    // The digits and the decimal point; false when there is no digit at all.
    bool readMantissa() noexcept
    {
        int significantDigits = 0;
        bool decimalPointFound = false, leadingZeros = false;

        for (;;)
        {
            if (text.isDigit())
            {
                const auto digit = (int) text.getAndAdvance() - '0';

                if (significantDigits >= maxSignificantDigits)
                {
                    // Integer digits past the 18th only scale the number.
                    if (! decimalPointFound)
                        ++extraExponent;

                    continue;
                }

                // Zeros before the first significant integer digit are skipped.
                if (! decimalPointFound && significantDigits == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }

                add ((char) ('0' + digit));
                ++significantDigits;
            }
            else if (! decimalPointFound && *text == '.')
            {
                ++text;
                add ('.');
                decimalPointFound = true;
            }
            else
            {
                return leadingZeros || significantDigits > 0;
            }
        }
    }

    // The exponent, added to the integer digits' extra scale and written
    // into the buffer; the value itself when that lies beyond the doubles.
    std::optional<double> readExponent() noexcept
    {
        if (*text != 'e' && *text != 'E')
        {
            if (extraExponent > 0)
            {
                add ('e');
                writeExponentDigits (extraExponent);
            }

            return std::nullopt;
        }

        add ('e');
        ++text;
        const bool negative = *text == '-';

        if (*text == '-' || *text == '+')
            ++text;

        const auto digits = readExponentDigits();
        auto exponent = extraExponent + (negative ? -digits : digits);

        if (exponent < 0)
        {
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
                return signedZero (isNegative);

            add ('-');
            exponent = -exponent;
            exponentIsNegative = true;
        }
        else if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        {
            return signedInfinity (isNegative);
        }

        writeExponentDigits (exponent);
        return std::nullopt;
    }

    // JUCE gathers the exponent in an int without a bound, which ten or
    // more significant digits overflow (undefined behaviour). Every such
    // exponent lies far beyond any double: it reads as 999999999, which
    // gives the same infinity or zero.
    int readExponentDigits() noexcept
    {
        int exponent = 0, significantDigits = 0;

        while (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            if (digit == 0 && exponent == 0)
                continue;

            exponent = ++significantDigits <= maxExponentDigits ? exponent * 10 + digit : 999999999;
        }

        return exponent;
    }

    // The exponent as three digits (it is at most 309 here).
    void writeExponentDigits (int exponent) noexcept
    {
        for (int divisor = 100; divisor > 1; divisor /= 10)
        {
            const auto digit = exponent / divisor;
            add ((char) ('0' + digit));
            exponent -= digit * divisor;
        }

        add ((char) ('0' + exponent));
    }

    // strtod_l's answer for the buffer: the correctly rounded double of its
    // longest valid prefix, 0 when there is none, infinity or a signed zero
    // when the value lies beyond the doubles.
    double convert() const noexcept
    {
#if defined(__cpp_lib_to_chars)
        double value = 0.0;
        const auto result = std::from_chars (buffer, end, value, std::chars_format::general);
        const bool parsed = result.ec == std::errc(), outOfRange = result.ec == std::errc::result_out_of_range;
#else
        // A standard library without floating-point from_chars (LLVM's
        // libc++ 14, which WebAssembly builds use): the C library's strtod,
        // which in musl is correctly rounded too and knows only the "C"
        // locale, and which reports underflow and overflow as from_chars does.
        char terminated[sizeof (buffer) + 1] {};
        std::copy (static_cast<const char*> (buffer), static_cast<const char*> (end), terminated);
        char* last = nullptr;
        errno = 0;
        const auto value = std::strtod (terminated, &last);
        const bool parsed = last != terminated && errno == 0, outOfRange = last != terminated && errno == ERANGE;
#endif

        if (outOfRange)
            return exponentIsNegative ? signedZero (isNegative) : signedInfinity (isNegative);

        return parsed ? value : 0.0;
    }
};
} // namespace

double toDouble (juce::CharPointer_UTF8 text) noexcept { return NumberReader (text).read(); }
} // namespace DecimalText
