// The headless host: the display of a program linked with it instead of the
// Qt host (the pm_headless library rather than pm). Frames, clients, message
// boxes, dialogs and their controls exist in memory only, as records of what
// the layer asked the host for: a client's pixels can be read and their
// drawing watched, a message box is answered at once, and a dialog's
// controls keep their text, check, enabling and place. The keyboard focus
// and the capture are kept as a host keeps them, and a user's keys, typing,
// clicks and close requests reach the layer through the same calls of the
// port as the Qt host's. For demos, benchmarks and tests that run the real
// window procedures without a screen. Not a platform call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Frame `frame` as the layer asked for it: its title (UTF-8), its FCF_
// parts, where it first stood (its window inside the decorations, from the
// screen's top-left corner, y downwards) and its client. hwnd 0: no such
// frame.
struct Frame {
    HWND hwnd = 0;
    std::string title;
    ULONG flags = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    HWND client = 0;
};
Frame frame(HWND frame);

// The pixels of client `client` as drawn so far (as it shows them),
// 0x00RRGGBB, bottom row first, taken under the surface's lock; empty for
// no client.
struct Pixels {
    LONG cx = 0;
    LONG cy = 0;
    std::vector<std::uint32_t> bits;
};
Pixels pixels(HWND client);

// Told of every change to a client's pixels (plain ones: see
// Display::windowPixels), on the thread that drew, with the pixels locked:
// the rectangle, and cx x cy pixels (bottom row first) of which those inside
// the rectangle are as the client now shows them. Null stops it.
using ChangeWatch = std::function<void(HWND client, const RECTL& rect, const std::uint32_t* bits, LONG cx, LONG cy)>;
void watchChanges(ChangeWatch watch);

// Told of every message box as it is shown; returns the answer (MBID_OK,
// MBID_CANCEL; 0 answers as OK does). Without a watch every box is answered
// as OK.
using MessageBoxWatch = std::function<USHORT(PCSZ text, PCSZ caption, USHORT style)>;
void watchMessageBoxes(MessageBoxWatch watch);

// --- Dialogs, the focus and the capture, as the host keeps them ----------

enum class ControlKind { Static, Icon, Entry, PushButton, RadioButton, Other };

// Texts are the host's (UTF-8); places are in pixels from the top-left of
// the dialog's window.
struct Control {
    HWND hwnd = 0;
    USHORT id = 0;
    ControlKind kind = ControlKind::Other;
    ULONG style = 0;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool isDefault = false;     // a push button with the default emphasis
    bool textSelected = false;  // an entry field whose whole text typing replaces
};

// Its window's place as the layer asked for it: cx x cy pixels, its
// lower-left corner x and y pixels up and right from that of its owner's
// window.
struct Dialog {
    HWND hwnd = 0;  // 0: no such dialog
    HWND owner = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    bool shown = false;
    bool enabled = true;
    std::vector<Control> controls;  // in the order of their creation
};
Dialog dialog(HWND dlg);
// The window with the host's keyboard focus (a client, a dialog or one of
// its controls), 0 for none; the client that has the capture, 0 for none.
HWND focus();
HWND capture();

// What a user does, on the main thread: a key pressed and released where
// the focus is (VK_, with KC_ shift flags); characters typed into the
// focused entry field at its cursor; a click on a control (a push button is
// pressed, a radio button chosen; either takes the focus); the close button
// of a frame or a dialog. Posted input is then waiting in the queues.
void press(USHORT vk, USHORT flags = 0);
void type(std::string_view text);
void click(HWND control);
void requestClose(HWND hwnd);

}  // namespace pm::headless
