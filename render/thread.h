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
