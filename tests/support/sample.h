// The point of the plane that column (or row) `index` of the bitmap stands
// for, as the tests compute it independently of the render: difference of
// the bounds, divided by the bitmap size, times the index, plus the minimum.
#pragma once

#include "pm/os2def.h"

inline double SampleCoordinate(double min, double max, SHORT size, int index)
{
    return ((max - min) / size) * index + min;
}
