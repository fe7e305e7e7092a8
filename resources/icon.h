// The frame icon's picture: the Mandelbrot set in black on a white square
// with a black edge, inside a transparent margin. The picture is computed at
// build time with CountIterations (icon_picture.cpp) and encoded by
// rc::encodeIcon.
#pragma once

#include "pm/os2def.h"

namespace resources {

inline constexpr int kIconSide = 64;
// The square covers pixels [kIconMargin, kIconSide - kIconMargin) in both
// directions; its outermost pixels are its black edge.
inline constexpr int kIconMargin = 2;
inline constexpr int kIconInnerFirst = kIconMargin + 1;
inline constexpr int kIconInnerSide = kIconSide - 2 * kIconInnerFirst;

// The square of the plane shown inside the edge, and the iteration limit.
inline constexpr double kIconCentreRe = -0.62;
inline constexpr double kIconCentreIm = 0.0;
inline constexpr double kIconHalfSide = 1.15;
inline constexpr USHORT kIconIterations = 200;

struct IconPoint {
    double re;
    double im;
};

// The point at the centre of inner pixel (x, y), y counted from the top row.
constexpr IconPoint iconPoint(int x, int y)
{
    const double step = 2.0 * kIconHalfSide / kIconInnerSide;
    return {kIconCentreRe - kIconHalfSide + ((x - kIconInnerFirst) + 0.5) * step,
            kIconCentreIm + kIconHalfSide - ((y - kIconInnerFirst) + 0.5) * step};
}

}  // namespace resources
