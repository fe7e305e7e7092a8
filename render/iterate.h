// Escape-time iteration of z <- z^2 + c.
#pragma once

#include <cmath>

#include "pm/os2def.h"

// The number of steps before the orbit of c leaves the disc of radius 2,
// or `limit` when it stays inside for all of them (the point is in the set).
//
// Inline: it is the render loop's inner loop, and a call per sample costs
// about one per cent of a render.
inline USHORT CountIterations(double cRe, double cIm, USHORT limit)
{
    // Interior shortcuts: the main cardioid's body (box and disc A), else the
    // period-two disc (box and disc B). The comparisons are written as the
    // negation of "leave the box" so that a NaN falls through exactly as the
    // sequence of early exits would.
    if (!(cRe < -0.75) && !(cRe > 0.25) && !(cIm < -0.625) && !(cIm > 0.625)) {
        if (std::hypot(cRe + 0.125, cIm) < 0.625)
            return limit;
    } else if (!(cRe < -1.25) && !(cRe > -0.75) && !(cIm < -0.25) && !(cIm > 0.25)) {
        if (std::hypot(cRe + 1.0, cIm) < 0.25)
            return limit;
    }

    // z starts at c; each square serves both the escape test and the new real part.
    double zRe = cRe;
    double zIm = cIm;
    USHORT n = 0;
    for (;;) {
        if (!(n < limit))
            return n;
        const double i2 = zIm * zIm;
        const double r2 = zRe * zRe;
        if (r2 + i2 >= 4.0)
            return n;
        zIm = (zIm * zRe) * 2.0 + cIm;
        zRe = (r2 - i2) + cRe;
        ++n;
    }
}
