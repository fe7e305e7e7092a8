// Pointer resources (icons) and their picture as a host image. The stored
// form is described, and written, in pm/rc.h. The parser reads any
// monochrome pointer: any hotspot, colour table and width, and the inverted
// pixels the writer cannot declare.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pm/os2def.h"

namespace pm::res {

struct Icon {
    int width = 0;   // pixels
    int height = 0;  // pixels, half the bitmap's height
    USHORT xHotspot = 0;
    USHORT yHotspot = 0;
    std::array<std::uint32_t, 2> colors{};  // 0x00RRGGBB of colour table entries 0 and 1
    // One byte (0 or 1) a pixel, top row first.
    std::vector<std::uint8_t> andMask;
    std::vector<std::uint8_t> xorMask;
    // The picture as 0xAARRGGBB, top row first: AND 0 is the opaque colour
    // of the XOR bit; AND 1 is fully transparent (inversion cannot be shown
    // by a host image and shows as transparent too).
    std::vector<std::uint32_t> argb;
};

// Parses a monochrome pointer resource that fills `bytes` exactly. A
// malformed one (wrong type, truncated, sizes that do not match, another
// depth than one plane of one bit) gives nothing and, when `error` is given,
// a description.
std::optional<Icon> parseIcon(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// findResource() and parseIcon() of RT_POINTER `id`.
std::optional<Icon> loadIcon(HMODULE module, USHORT id, std::string* error = nullptr);

}  // namespace pm::res
