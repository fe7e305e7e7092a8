// Escape-time iteration of z <- z^2 + c.
#pragma once

#include "pm/os2def.h"

// The number of steps before the orbit of c leaves the disc of radius 2,
// or `limit` when it stays inside for all of them (the point is in the set).
USHORT CountIterations(double cRe, double cIm, USHORT limit);
