// Pointer resources (icons) and their picture as a host image.
//
// Stored form (little-endian), 32 bytes of header and then the bits:
//    0  type "IC" (bytes 'I', 'C')         14 info size (12): this double word,
//    2  resource size in bytes (32-bit)       the four words behind it
//    6  hotspot x                          18 bitmap width cx
//    8  hotspot y                          20 bitmap height, twice the icon's
//   10  offset of the bits (32-bit, 32)    22 planes (1)
//                                          24 bits per pixel (1)
//                                          26 colour table: two entries of
//                                             blue, green, red bytes
//   32  the bitmap, rows bottom first, each row padded to a multiple of 4
//       bytes, the leftmost pixel in the high bit of its byte. Its lower
//       half is the XOR mask, its upper half the AND mask.
//
// Per pixel: AND 0 draws the colour the XOR bit selects from the colour
// table; AND 1 leaves the screen as it is (XOR 0) or inverts it (XOR 1).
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
