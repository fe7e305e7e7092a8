// The decimal conversion of the dialog items' short values. Depends on
// nothing but the standard library, so that it can be fuzzed on its own.
#include <algorithm>

#include "win/dialog.h"

namespace pm::win {

ShortConversion convertShort(std::string_view text, bool isSigned)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (isSigned && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty())
        return {0, false};
    // Saturates instead of overflowing, however many digits there are.
    long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return {0, false};
        magnitude = std::min(magnitude * 10 + (c - '0'), 1000000L);
    }
    if (!isSigned) {
        if (magnitude > 65535)
            return {65535, false};
        return {static_cast<USHORT>(magnitude), true};
    }
    const long value = negative ? -magnitude : magnitude;
    const long clamped = std::clamp(value, -32768L, 32767L);
    return {static_cast<USHORT>(static_cast<SHORT>(clamped)), clamped == value};
}

}  // namespace pm::win
