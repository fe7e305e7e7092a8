/*
 * Works out, pel by pel, the picture that a right render of a view must show, to be compared with
 * a screenshot. referenceImage turns a pel into a point of the complex plane, escapeCount iterates
 * that point, and colourOf turns the count into RGB. zoomed gives the view that a selection leads
 * to, which can go back into referenceImage. The functions keep no state between calls, so the row
 * threads need no lock.
 */
#include "tests/system/reference.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace sys {

std::uint16_t escapeCount(double cRe, double cIm, std::uint16_t limit)
{
    // The main body first; the period-two disc only when its box failed.
    const bool inBoxA = !(cRe < -0.75) && !(cRe > 0.25) && !(cIm < -0.625) && !(cIm > 0.625);
    if (inBoxA) {
        if (std::hypot(cRe + 0.125, cIm) < 0.625)
            return limit;
    } else if (!(cRe < -1.25) && !(cRe > -0.75) && !(cIm < -0.25) && !(cIm > 0.25)) {
        if (std::hypot(cRe + 1.0, cIm) < 0.25)
            return limit;
    }
    // z starts at c, not at 0, so c = 2 gives 0 and c = 1 gives 1. The limit is tested before the
    // escape, so a limit of 0 returns 0 for a point outside the discs too.
    double zRe = cRe, zIm = cIm;
    std::uint16_t n = 0;
    for (;;) {
        if (!(n < limit))
            return n;
        const double i2 = zIm * zIm;
        const double r2 = zRe * zRe;
        if (r2 + i2 >= 4.0)
            return n;
        // zIm goes first because it needs the old zRe; zRe then uses the squares saved above.
        zIm = (zIm * zRe) * 2.0 + cIm;
        zRe = (r2 - i2) + cRe;
        ++n;
    }
}

namespace {

// RGB of the default colour table's entries that the 16-colour mode uses,
// in the mode's cycle order: the six dark hues, dark grey, pale grey, the
// six bright hues, white.
constexpr std::uint32_t kSixteen[15] = {
    0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
    0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

std::uint32_t eightBit(unsigned i)
{
    static constexpr std::uint32_t level8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    return level8[i >> 5] << 16 | level8[(i >> 2) & 7] << 8 | (i & 3) * 85;
}

}  // namespace

std::uint32_t colourOf(std::uint16_t count, std::uint16_t limit, int colorCount)
{
    if (count == limit)
        return 0x000000;
    switch (colorCount) {
    case 2:
        return 0xFFFFFF;
    case 16:
        return kSixteen[count % 15];
    default:
        // Index 0 is left out, so count 0 gives entry 1 (0x000055), count 254 gives 255 (white)
        // and count 255 wraps to 1.
        return eightBit(count % 255 + 1u);
    }
}

std::vector<std::uint32_t> paletteOf(int colorCount)
{
    std::vector<std::uint32_t> colours{0x000000};
    const int n = colorCount == 2 ? 1 : colorCount == 16 ? 15 : 255;
    for (int i = 0; i < n; ++i)
        colours.push_back(colourOf(static_cast<std::uint16_t>(i), 0xFFFF, colorCount));
    return colours;
}

Image referenceImage(const View& view, int cxBitmap, int cyBitmap, int width, int height, std::uint16_t limit,
                     int colorCount)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(std::size_t(width) * std::size_t(height), 0);
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    auto rows = [&](unsigned first) {
        for (int y = static_cast<int>(first); y < height; y += static_cast<int>(workers)) {
            // The step is divided by the bitmap's size, not by the part asked for, so a smaller
            // width crops and does not rescale.
            const double cIm = ((view.imagMax - view.imagMin) / cyBitmap) * y + view.imagMin;
            for (int x = 0; x < width; ++x) {
                const double cRe = ((view.realMax - view.realMin) / cxBitmap) * x + view.realMin;
                image.rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    colourOf(escapeCount(cRe, cIm, limit), limit, colorCount);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(rows, i);
    rows(0);
    for (auto& t : threads)
        t.join();
    return image;
}

View zoomed(const View& old, int cxBitmap, int cyBitmap, int ax, int ay, int bx, int by)
{
    // On a 400-pel-wide bitmap of the start view, pels 100 and 300 in either order give -1.25 to
    // 0.75.
    const double w = old.realMax - old.realMin;
    const double h = old.imagMax - old.imagMin;
    const int xLo = std::min(ax, bx), xHi = std::max(ax, bx);
    const int yLo = std::min(ay, by), yHi = std::max(ay, by);
    View v;
    v.realMin = xLo * w / cxBitmap + old.realMin;
    v.realMax = xHi * w / cxBitmap + old.realMin;
    v.imagMin = yLo * h / cyBitmap + old.imagMin;
    v.imagMax = yHi * h / cyBitmap + old.imagMin;
    return v;
}

}  // namespace sys
