// An independent reference image of a view: the escape-time count, the
// sample coordinates and the colour mappings, written from their definitions
// and sharing no code with the program.
#pragma once

#include <cstdint>
#include <vector>

namespace sys {

struct View {
    double realMin, realMax, imagMin, imagMax;
};

inline constexpr View kStartView{-2.25, 1.75, -1.5, 1.5};

std::uint16_t escapeCount(double cRe, double cIm, std::uint16_t limit);

// 0x00RRGGBB of a count in the 2-, 16- or 256-colour mode.
std::uint32_t colourOf(std::uint16_t count, std::uint16_t limit, int colorCount);

// The colours that mode `colorCount` can produce.
std::vector<std::uint32_t> paletteOf(int colorCount);

// The lower-left `width` x `height` pels of the final image of `view` on a
// `cxBitmap` x `cyBitmap` bitmap; row 0 is the bottom row.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
Image referenceImage(const View& view, int cxBitmap, int cyBitmap, int width, int height, std::uint16_t limit,
                     int colorCount);

// The view a zoom from client pel `a` to client pel `b` makes of `old`.
View zoomed(const View& old, int cxBitmap, int cyBitmap, int ax, int ay, int bx, int by);

}  // namespace sys
