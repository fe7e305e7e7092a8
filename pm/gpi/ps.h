// Layer-internal: what the window layer needs to know of a presentation
// space (painting, rectangle inversion).
#pragma once

#include <cstdint>

#include "gpi/surface.h"
#include "pm/gpi.h"

namespace pm::gpi {

// The colour attributes of a presentation space.
struct PsAttributes {
    bool rgbMode;          // colour values are 0x00RRGGBB rather than CLR_ indexes
    LONG color;            // the current colour as set (CLR_DEFAULT at first)
    std::uint32_t rgb;     // the current colour as 0x00RRGGBB
    LONG backMix;          // BM_DEFAULT at first
};

// Colours that do not depend on any table: the reset colour that GpiErase
// clears to, the default foreground (text) and the background that text
// paints under BM_OVERPAINT. The same in index and RGB mode.
inline constexpr std::uint32_t kResetRgb = 0xFFFFFF;
inline constexpr std::uint32_t kDefaultForegroundRgb = 0x000000;
inline constexpr std::uint32_t kDefaultBackgroundRgb = 0xFFFFFF;

// The platform's default logical colour table: the RGB value of a CLR_ index
// from CLR_WHITE (-2) to CLR_PALEGRAY (15); false for anything else.
bool defaultTableRgb(LONG index, std::uint32_t* rgb);

// The surface a presentation space draws on: the window's (or caller's)
// surface, the bitmap selected into a memory PS, or null (no bitmap
// selected, device context closed, invalid handle).
Surface* surfaceOf(HPS hps);
// The device context a presentation space is associated with; 0 if none.
HDC dcOf(HPS hps);
// True for a device context opened with OD_MEMORY.
bool isMemoryDC(HDC hdc);
bool attributesOf(HPS hps, PsAttributes* attributes);

// Inverts the RGB of every pixel inside `rect` (right and top edges
// excluded), clipped to the surface, with the surface's observer locked and
// told about the inverted part. Empty or inverted rectangles change nothing.
// False for an invalid handle or a PS without a surface.
bool invertRect(HPS hps, const RECTL& rect);

}  // namespace pm::gpi
