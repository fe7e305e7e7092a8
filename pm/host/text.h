// Text for the graphics calls, behind an interface that needs no Qt. The
// caller must run where a QGuiApplication exists (the main thread).
#pragma once

#include <cstdint>

#include "pm/os2def.h"

namespace pm::host {

// Extent of a string in the layer's one font, in pels: `width` is where a
// following string starts, `ascent` the cell height above the baseline and
// `descent` (>= 0) below it.
struct TextExtent {
    LONG width;
    LONG ascent;
    LONG descent;
};

// False when there is no application (so no fonts) or the text is bad.
bool measureText(const char* chars, LONG count, TextExtent* extent);

// Draws the glyphs of `chars` (background left alone) in `rgb` on a
// bottom-up 0x00RRGGBB surface of cx x cy pels, with the left end of the
// baseline at (x, y) in lower-left coordinates, touching no pixel outside
// `clip` (already clipped to the surface).
bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG x, LONG y, const char* chars, LONG count,
              std::uint32_t rgb, const RECTL& clip);

}  // namespace pm::host
