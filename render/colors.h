// From iteration counts to colour values, and the per-render set-up of the
// logical colour tables that gives those values their meaning.
#pragma once

#include <array>

#include "pm/gpi.h"
#include "pm/os2def.h"
#include "render/params.h"

// 16-colour mode: the six dark hues, dark grey, pale grey, the six bright hues
// in the same order (yellow in brown's place) and white. Black marks the set,
// so it is not among them.
inline constexpr std::array<LONG, 15> kColors16 = {
    CLR_DARKBLUE, CLR_DARKGREEN, CLR_DARKCYAN, CLR_DARKRED, CLR_DARKPINK,
    CLR_BROWN,    CLR_DARKGRAY,  CLR_PALEGRAY, CLR_BLUE,    CLR_GREEN,
    CLR_CYAN,     CLR_RED,       CLR_PINK,     CLR_YELLOW,  CLR_WHITE,
};

// 256-colour mode: entry k is the 8-bit colour k + 1 read as 3-3-2 bits of
// red, green and blue; index 0 (black) is left to the set.
constexpr LONG Rgb332(unsigned i)
{
    const unsigned r = i >> 5;
    const unsigned g = (i >> 2) & 7;
    const unsigned b = i & 3;
    // level * 255 / 7 rounded to the nearest integer
    const auto level7 = [](unsigned level) { return (level * 255 * 2 + 7) / 14; };
    return static_cast<LONG>(level7(r) * 65536 + level7(g) * 256 + b * 85);
}

inline constexpr std::array<LONG, 255> kColors256 = [] {
    std::array<LONG, 255> table{};
    for (unsigned k = 0; k < table.size(); ++k)
        table[k] = Rgb332(k + 1);
    return table;
}();

static_assert(kColors256[0] == 0x000055 && kColors256[3] == 0x002400 && kColors256[31] == 0x240000 &&
              kColors256[127] == 0x920000 && kColors256[223] == 0xFF0000 && kColors256[254] == 0xFFFFFF);

// The colour value of a sample with iteration count `count` under the limit
// `limit`: black for the set, else the mode's table entry. Any mode other
// than 16 and 256 is the 2-colour mode. Black is mixed in with masks rather
// than a branch: RGB black is 0, CLR_BLACK is -1 and CLR_WHITE + 1.
static_assert(CLR_BLACK == -1 && CLR_WHITE == CLR_BLACK - 1);

inline LONG SampleColor(USHORT count, USHORT limit, SHORT colorCount)
{
    const LONG inside = count == limit;  // 1 or 0
    if (colorCount == 256)
        return kColors256[count % 255u] & (inside - 1);
    if (colorCount == 16)
        return kColors16[count % 15u] | -inside;
    return CLR_WHITE + inside;
}

// Puts the window's and then the memory presentation space into RGB mode
// (256 colours) or back to the default colour table (2 and 16 colours).
void SetUpColorTables(HPS hpsWindow, HPS hpsMemory, SHORT colorCount);
