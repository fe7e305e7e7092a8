// The render thread: computes the view into the memory bitmap by progressive
// refinement and copies each finished band into the client window.
#pragma once

#include "pm/os2def.h"
#include "render/params.h"

// Thread entry; `params` is the address of the one RenderParams record.
// Returns (ending its thread) once it finds terminateRequested set.
void RenderThread(void* params);

// Block sizes of the passes, coarse to fine.
inline constexpr SHORT kFirstBlockSize = 64;

// The point of the plane that column (or row) `index` stands for, computed in
// this order: difference of the bounds, divided by the bitmap size, times the
// index, plus the minimum.
inline double SampleCoordinate(double min, double max, SHORT size, int index)
{
    return ((max - min) / size) * index + min;
}

// Counts kept by the render thread inside its regions of the critical
// section, for tests and the demo: read them while holding it.
struct RenderCounters {
    unsigned long renders;             // renders started
    unsigned long samples;             // samples drawn, all renders together
    unsigned long renderStartSamples;  // `samples` when the latest render started
};
extern RenderCounters renderCounters;
