// The properties that the text conversions of the dialogs keep for any
// input, shared by the fuzz targets and by the test that replays their
// corpus in the normal builds. A broken property aborts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dialogs/bounds.h"
#include "win/dialog.h"

namespace fuzztargets {

[[noreturn]] inline void broken(const char* what, const std::string& input)
{
    std::fprintf(stderr, "broken: %s, input \"%s\"\n", what, input.c_str());
    std::abort();
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ParseBound takes any text (up to its NUL) and gives a finite double;
// FormatBound of it fits the dialog's 40-character buffer and reads back to
// the same value at the precision shown.
inline void parseBound(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const double value = ParseBound(input.c_str());
    if (!std::isfinite(value))
        broken("ParseBound gave a value that is not finite", input);

    // The buffer with a guard behind it.
    char buffer[40 + 8];
    std::memset(buffer, '#', sizeof buffer);
    FormatBound(value, buffer, 40);
    for (std::size_t i = 40; i < sizeof buffer; ++i)
        if (buffer[i] != '#')
            broken("FormatBound wrote past its buffer", input);
    const std::size_t length = std::strlen(buffer);
    if (length > 39)
        broken("FormatBound gave more than 39 characters", input);
    if (length < 10)
        broken("FormatBound gave fewer than 10 characters", input);

    const double back = ParseBound(buffer);
    const bool exponent = std::strchr(buffer, 'e') != nullptr;
    const double allowed = exponent ? std::fabs(value) * 1e-7 : 5e-8 + std::fabs(value) * 1e-15;
    if (!(std::fabs(back - value) <= allowed))
        broken("FormatBound did not read back", input);
    if (!exponent && std::strchr(buffer, '.') != std::strrchr(buffer, '.'))
        broken("FormatBound gave two points", input);
    if (!exponent && std::strlen(std::strchr(buffer, '.')) != 8)
        broken("FormatBound did not give seven decimals", input);
}

// The short conversion accepts exactly a number between optional blanks and
// keeps its value in range.
inline void queryShort(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const bool isSigned = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string input(text);
    const pm::win::ShortConversion c = pm::win::convertShort(text, isSigned);

    std::size_t first = input.find_first_not_of(" \t");
    std::size_t last = input.find_last_not_of(" \t");
    std::string core = first == std::string::npos ? std::string() : input.substr(first, last - first + 1);
    bool negative = false;
    if (isSigned && !core.empty() && core[0] == '-') {
        negative = true;
        core.erase(0, 1);
    }
    bool number = !core.empty();
    for (char ch : core)
        number = number && isDigit(ch);
    if (!number) {
        if (c.ok || c.value != 0)
            broken("a text that is no number gave a value", input);
        return;
    }
    // The exact value, saturated well beyond the range.
    long exact = 0;
    for (char ch : core)
        exact = std::min(exact * 10 + (ch - '0'), 10000000L);
    if (negative)
        exact = -exact;
    const long lo = isSigned ? -32768 : 0;
    const long hi = isSigned ? 32767 : 65535;
    const long expected = std::clamp(exact, lo, hi);
    const long got = isSigned ? static_cast<long>(static_cast<SHORT>(c.value)) : static_cast<long>(c.value);
    if (got != expected)
        broken("the value is not the number clamped to the range", input);
    if (c.ok != (expected == exact))
        broken("success does not say whether the number was in range", input);
}

}  // namespace fuzztargets
