// The independent reference of the rig's tests: what a render must leave,
// computed pixel by pixel; it needs no host.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "gpi/surface.h"
#include "pm/gpi.h"
#include "render/colors.h"
#include "render/iterate.h"
#include "rig.h"

namespace rig {
namespace {

constexpr ULONG kPsOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;

}  // namespace

// The mode is part of the key because the same number means different colours: 1 is an index in
// the default table but nearly black as RGB.
std::uint32_t Rig::rgbOf(LONG color, SHORT colorCount)
{
    static std::map<std::pair<LONG, SHORT>, std::uint32_t> known;
    const auto key = std::make_pair(color, colorCount);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    // Drawn by the layer itself on a one-pel surface of our own.
    std::uint32_t pel = 0;
    pm::gpi::Surface surface{&pel, 1, 1, nullptr};
    SIZEL page{0, 0};
    const HDC hdc = pm::gpi::openSurfaceDC(&surface);
    const HPS hps = GpiCreatePS(NULLHANDLE, hdc, &page, kPsOptions);
    // The other modes keep the default table, in which the CLR_ values are looked up.
    if (colorCount == 256)
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(hps, color);
    POINTL at{0, 0};
    GpiSetPel(hps, &at);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return known[key] = pel;
}

Pixels referenceImage(SHORT cx, SHORT cy, const ViewRect& view, SHORT colorCount, USHORT limit)
{
    Pixels image(std::size_t(cx) * std::size_t(cy));
    for (int y = 0; y < cy; ++y) {
        // Row 0 is the minimum and the bottom row. The order of operations matters: different
        // rounding can change the count of a point near the set's edge.
        const double cIm = (view.imagMax - view.imagMin) / cy * y + view.imagMin;
        for (int x = 0; x < cx; ++x) {
            const double cRe = (view.realMax - view.realMin) / cx * x + view.realMin;
            const USHORT n = CountIterations(cRe, cIm, limit);
            std::uint32_t rgb;
            // The rule is written out instead of calling SampleColor, so that a mistake there
            // shows up as a difference. Table entries for 256 colours are already RGB and need no
            // drawing.
            if (colorCount == 256)
                rgb = n == limit ? 0u : std::uint32_t(kColors256[n % 255]);
            else if (colorCount == 16)
                rgb = Rig::rgbOf(n == limit ? CLR_BLACK : kColors16[n % 15], 16);
            else
                rgb = Rig::rgbOf(n == limit ? CLR_BLACK : CLR_WHITE, 2);
            image[std::size_t(y) * std::size_t(cx) + std::size_t(x)] = rgb;
        }
    }
    return image;
}

std::string firstDifference(const Pixels& actual, const Pixels& expected, int cx)
{
    // Checked first because std::mismatch below takes no end for the expected image and would read
    // past it if it were shorter.
    if (actual.size() != expected.size())
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end())
        return "";
    // Pixels are stored row by row from the bottom: with cx 640, index 1285 is reported as (5, 2).
    const auto i = a - actual.begin();
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d): 0x%06X, expected 0x%06X", int(i % cx), int(i / cx), unsigned(*a),
                  unsigned(*e));
    return text;
}

unsigned long samplesOfFullRender(int cx, int cy)
{
    unsigned long total = 0;
    // Each pass samples its blocks anew, and the division rounds up to count clipped ones: 640 x
    // 400 in blocks of 64 takes 10 * 7 = 70 samples, and all seven passes take 341330.
    for (int b = 64; b > 0; b /= 2)
        total += static_cast<unsigned long>((cx + b - 1) / b) * static_cast<unsigned long>((cy + b - 1) / b);
    return total;
}

}  // namespace rig
