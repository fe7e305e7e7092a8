// Escape-time iteration of z <- z^2 + c.
#pragma once

#include <cfloat>
#include <cmath>

#include "pm/os2def.h"

// Every double is stored and computed as a double: no intermediate is held
// wider (the x87 would), so that counts are the same on every machine.
static_assert(FLT_EVAL_METHOD == 0);

// Whether the modulus of (x, y), as the standard library's hypot gives it,
// is less than r. Here |x|, |y| <= 1 and r is 0.625 or 0.25, whose squares
// are exact.
//
// The squared modulus x * x + y * y decides wherever it lies outside
// r^2 (1 -+ 1e-9), which spares the hypot for all but a thin ring. Proof:
// with u = 2^-53, the squares and their sum are each rounded once, so the
// computed square m2 of the exact modulus m is m^2 (1 + e), |e| <= 2.0001 u
// (an underflowed square is off by at most 2^-1074, nothing against r^2);
// hypot is within one ulp of m, so h = m (1 + f), |f| <= 2 u. If m2 <
// r^2 (1 - 1e-9), then m < r sqrt((1 - 1e-9) / (1 - 2.0001 u)) and
// h <= m (1 + 2 u) < r; likewise m2 > r^2 (1 + 1e-9) gives h > r. The two
// bounds are themselves rounded by at most u, far inside the 1e-9.
inline bool InsideDisc(double x, double y, double r)
{
    const double m2 = x * x + y * y;
    const double r2 = r * r;
    if (m2 < r2 * (1 - 1e-9))
        return true;
    if (m2 > r2 * (1 + 1e-9))
        return false;
    return std::hypot(x, y) < r;
}

// The interior shortcuts: the main cardioid's body (box and disc A), else
// the period-two disc (box and disc B). Every point they accept lies in the
// set, so its count is the limit. The comparisons are the negation of
// "leave the box", so that a NaN falls through exactly as a sequence of
// early exits would; box A held and disc A failed means the loop, not B.
inline bool InInteriorShortcut(double cRe, double cIm)
{
    if (!(cRe < -0.75) && !(cRe > 0.25) && !(cIm < -0.625) && !(cIm > 0.625))
        return InsideDisc(cRe + 0.125, cIm, 0.625);
    if (!(cRe < -1.25) && !(cRe > -0.75) && !(cIm < -0.25) && !(cIm > 0.25))
        return InsideDisc(cRe + 1.0, cIm, 0.25);
    return false;
}

// The number of steps before the orbit of c leaves the disc of radius 2,
// or `limit` when it stays inside for all of them (the point is in the set).
//
// Inline: it is the render loop's inner loop, and a call per sample costs
// about one per cent of a render. The lanes (render/orbits.h) make exactly
// these operations, in this order.
inline USHORT CountIterations(double cRe, double cIm, USHORT limit)
{
    if (InInteriorShortcut(cRe, cIm))
        return limit;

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
