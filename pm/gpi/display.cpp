// What the display can do: its colour count and its bitmap format.
#include <cerrno>
#include <cstdlib>

#include "port/port.h"
#include "pm/gpi.h"

namespace {

// ZORVINTE_COLORS, a decimal count (sign allowed), makes the display report
// that many colours, to try the program as on an older display. Anything
// else leaves the real display's count.
bool colorsFromEnvironment(LONG* colors)
{
    const char* text = std::getenv("ZORVINTE_COLORS");
    if (text == nullptr || *text == '\0' || *text == ' ' || *text == '\t')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    *colors = static_cast<LONG>(value);
    return true;
}

LONG displayColors()
{
    LONG colors;
    if (colorsFromEnvironment(&colors))
        return colors;
    const int depth = pm::port::host().screen().depth;
    // Direct colour beyond 24 bits (an alpha channel) shows no more colours.
    return depth >= 24 || depth <= 0 ? (LONG{1} << 24) : (LONG{1} << depth);
}

}  // namespace

BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, PLONG array)
{
    if (hdc == 0 || array == nullptr || start < 0 || count <= 0 || count > 1024)
        return FALSE;
    for (LONG i = 0; i < count; ++i)
        array[i] = start + i == CAPS_COLORS ? displayColors() : 0;
    return TRUE;
}

BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG count, PLONG array)
{
    if (hps == 0 || array == nullptr || count <= 0 || count > 1024)
        return FALSE;
    // One format: a single plane of the screen's depth.
    const LONG format[2] = {1, pm::port::host().screen().depth};
    for (LONG i = 0; i < count; ++i)
        array[i] = i < 2 ? format[i] : 0;
    return TRUE;
}
