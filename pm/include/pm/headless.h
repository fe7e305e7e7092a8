// The headless host: the display of a program linked with it instead of the
// Qt host (the pm_headless library rather than pm). Frames, clients and
// message boxes exist in memory only: WinCreateStdWindow gives a client on a
// memory surface, whose pixels can be read and whose drawing can be
// watched, and a message box is answered at once. Dialogs cannot be shown
// (WinDlgBox gives DID_ERROR). For demos, benchmarks and tests that run the
// real window procedures without a screen. Not a platform call.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pm/os2def.h"

namespace pm::headless {

struct Display {
    // The screen and its work area, in pels; the work area lies at the
    // screen's top-left corner.
    LONG cxScreen = 1024;
    LONG cyScreen = 768;
    LONG cxWork = 1024;
    LONG cyWork = 768;
    LONG cyTitle = 0;  // what a maximised frame keeps above its client
    LONG border = 0;   // a sizing border on every side, which a maximised frame loses
    LONG cyMenu = 0;   // a menu bar
    int depth = 24;
    // A client's size; 0 by 0 takes what its frame's first place leaves
    // below the menu bar.
    LONG cxClient = 0;
    LONG cyClient = 0;
    // Clients keep their pixels as a real window's are kept (band copies
    // show the bitmap's rows, inversions are an overlay), with nobody
    // presenting them; their drawing is then not watched (watchChanges).
    bool windowPixels = false;
    // The one font: every character is cxChar wide, the cell ascent above
    // the baseline and descent below it. Glyphs are not drawn.
    LONG cxChar = 8;
    LONG ascent = 12;
    LONG descent = 4;
};

// A screen of cx x cy pels that is all work area, a client window that
// fills it and a font `cyText` rows high.
Display plainDisplay(LONG cx, LONG cy, LONG cyText);

// The display for frames created from now on (and the screen's values at
// once). Main thread.
void configure(const Display& display);

// Where frame `frame` was first placed: its window inside the decorations,
// from the screen's top-left corner, y downwards; all zero for no frame.
struct Place {
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
};
Place firstPlace(HWND frame);

// The pixels of client `client` as drawn so far (as it shows them),
// 0x00RRGGBB, bottom row first, taken under the surface's lock; empty for
// no client.
struct Pixels {
    LONG cx = 0;
    LONG cy = 0;
    std::vector<std::uint32_t> bits;
};
Pixels pixels(HWND client);

// Told of every change to a client's pixels, on the thread that drew, with
// the surface locked: the rectangle and the surface's pixels (cx x cy,
// bottom row first) as they are now. Null stops it.
using ChangeWatch = std::function<void(HWND client, const RECTL& rect, const std::uint32_t* bits, LONG cx, LONG cy)>;
void watchChanges(ChangeWatch watch);

// Told of every message box as it is shown; returns the answer (MBID_OK,
// MBID_CANCEL; 0 answers as OK does). Without a watch every box is answered
// as OK.
using MessageBoxWatch = std::function<USHORT(PCSZ text, PCSZ caption, USHORT style)>;
void watchMessageBoxes(MessageBoxWatch watch);

}  // namespace pm::headless
