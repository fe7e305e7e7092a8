// The Coordinates dialog's conversions between a bound and its text. They
// use nothing of the platform, so that they can be fuzzed on their own.
#include "dialogs/bounds.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void FormatBound(double value, char* buffer, unsigned size)
{
    if (buffer == nullptr || size == 0)
        return;
    // "%10.7f" by hand: printf follows the locale, which the host sets from
    // the user's environment, and a decimal comma would not read back.
    // The fixed form of the largest double has 309 digits before the point.
    char text[320];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 7);
    std::size_t cch = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : sizeof text;
    const std::size_t pad = cch < 10 ? 10 - cch : 0;
    if (pad + cch >= size) {
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 7);
        cch = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0;
        cch = std::min<std::size_t>(cch, size - 1);
        std::memcpy(buffer, text, cch);
        buffer[cch] = '\0';
        return;
    }
    std::memset(buffer, ' ', pad);
    std::memcpy(buffer + pad, text, cch);
    buffer[pad + cch] = '\0';
}

double ParseBound(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;

    // Measure the prefix by the grammar, so that "inf", "nan" and hexadecimal
    // texts give 0.0 or their leading decimal part.
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    int intDigits = 0;  // significant digits before the point
    int leadingFractionZeros = 0;
    bool nonzero = false;
    while (IsDigit(*p)) {
        if (*p != '0' || nonzero) {
            nonzero = true;
            ++intDigits;
        }
        ++p;
    }
    const bool hasInt = p != digits;
    bool hasFraction = false;
    if (*p == '.') {
        const char* q = p + 1;
        while (IsDigit(*q)) {
            if (*q != '0')
                nonzero = true;
            else if (!nonzero)
                ++leadingFractionZeros;
            ++q;
        }
        hasFraction = q != p + 1;
        if (hasInt || hasFraction)
            p = q;
    }
    if (!hasInt && !hasFraction)
        return 0.0;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') {
            negativeExponent = *q == '-';
            ++q;
        }
        if (IsDigit(*q)) {
            while (IsDigit(*q)) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (negativeExponent)
                exponent = -exponent;
            p = q;
        }
    }

    // from_chars takes no leading '+'.
    const char* first = *start == '+' ? start + 1 : start;
    double value = 0.0;
    const auto result = std::from_chars(first, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The decimal magnitude tells overflow from underflow.
        const long magnitude = intDigits > 0 ? intDigits + exponent : exponent - leadingFractionZeros;
        value = magnitude > 0 ? DBL_MAX : 0.0;
        if (negative)
            value = -value;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return value;
}

double LimitBound(double value)
{
    if (value > kBoundLimit)
        return kBoundLimit;
    if (value < -kBoundLimit)
        return -kBoundLimit;
    return value;
}
