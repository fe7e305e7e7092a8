// The Coordinates dialog: the four bounds of the view, typed as numbers.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cstring>

#include "dialogs/dialogs.h"
#include "render/params.h"
#include "resources/ids.h"

namespace {

ViewRect* pView;
CHAR szBuffer[40];
// The text each field was given. Seven decimals cannot carry every bound, so
// a field that still holds exactly this text keeps its bound as it was.
CHAR aszShown[4][40];

constexpr USHORT kFieldIds[4] = {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX};

double& Bound(ViewRect& view, int i)
{
    switch (i) {
    case 0:
        return view.realMin;
    case 1:
        return view.realMax;
    case 2:
        return view.imagMin;
    default:
        return view.imagMax;
    }
}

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

MRESULT CoordinatesDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        pView = static_cast<ViewRect*>(PVOIDFROMMP(mp2));
        for (int i = 0; i < 4; ++i) {
            FormatBound(Bound(*pView, i), szBuffer, sizeof szBuffer);
            std::memcpy(aszShown[i], szBuffer, sizeof szBuffer);
            WinSetDlgItemText(hwnd, kFieldIds[i], szBuffer);
        }
        return MRFROMSHORT(FALSE);

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // Each bound is stored as soon as its field is read, within the
            // range that keeps everything derived from the view finite.
            for (int i = 0; i < 4; ++i) {
                WinQueryDlgItemText(hwnd, kFieldIds[i], sizeof szBuffer, szBuffer);
                if (std::strcmp(szBuffer, aszShown[i]) != 0)
                    Bound(*pView, i) = LimitBound(ParseBound(szBuffer));
            }
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return MRFROMSHORT(0);
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
