// The port: the one interface through which the layer asks its host for
// what only a host can do, in the layer's own terms, and the few calls by
// which the host tells the layer what happened. A host defines every
// function of pm::host below and calls the layer only through pm::port; the
// layer reaches its host through nothing else. Qt-free.
//
// Windows are named by their handles: a host keeps its own record of what it
// made for each one. Geometry is in device pixels (one pel is one pixel),
// with the origin at the top-left of the screen or of a window, y growing
// downwards, as hosts have it; the layer turns it into the platform's
// lower-left pels. Texts are in code page 437. Every call is made on the
// thread that serves the host's events unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpi/surface.h"
#include "gpi/window.h"
#include "pm/layer.h"
#include "pm/win.h"

namespace pm::host {

// --- The host and its events ---------------------------------------------

// Connects to the display when one can be reached from the calling thread
// (the process's main thread). True when the host is up and the calling
// thread serves its events. When no display can be opened, the host says
// once on standard error what is missing, and is false from then on.
bool open();
// True when the host is up and the calling thread serves its events. Any
// thread.
bool servesThread();
// Handles host events until at least one has been handled; the eventfd
// `wakeFd` counts as an event source and is drained when it fires.
void waitForEvents(int wakeFd);
// Forgets the eventfd of a queue being destroyed.
void forgetWakeFd(int wakeFd);
// Disconnects once no window needs the display any more (WinTerminate).
void close();

// --- The screen -----------------------------------------------------------

struct Rect {
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    bool operator==(const Rect&) const = default;
};

// What a frame has around its window: title bar and borders, in pixels.
struct Decorations {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool operator==(const Decorations&) const = default;
};

struct Screen {
    LONG cx = 1024;  // the whole screen
    LONG cy = 768;
    LONG xWork = 0;  // its work area: the screen less panels and docks
    LONG yWork = 0;
    LONG cxWork = 1024;
    LONG cyWork = 768;
    // A standard frame (title bar, sizing border) maximised: its window
    // inside the decorations, where it stands and as large as the host
    // makes it. The full-screen client area with the menu bar.
    Rect maximised{0, 24, 1024, 744};
    // What the same frame has around its window when it is not maximised
    // (window managers often take a maximised frame's borders away).
    Decorations decorations{0, 24, 0, 0};
    LONG cyMenu = 24;   // a menu bar of one line
    int depth = 24;     // bits per pixel
};
// Any thread. On the host's thread it opens the host and measures the
// primary screen; elsewhere, or without a display, it gives the values last
// measured (before any, a common screen of 1024 x 768).
Screen screen();
inline int screenDepth() { return screen().depth; }

// --- Frames and clients ---------------------------------------------------

// A picture, 0xAARRGGBB pixels, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

struct MenuItem {
    USHORT style = 0;       // MIS_*
    USHORT attributes = 0;  // MIA_*
    USHORT id = 0;
    std::string text;       // '~' before the mnemonic
    std::vector<MenuItem> submenu;
};

struct FrameSpec {
    std::string title;
    ULONG flags = 0;              // the FCF_ parts it has
    Rect place;                   // where it first stands on the screen, inside its decorations
    Picture icon;                 // none when empty
    std::vector<MenuItem> menu;   // the menu bar's items; no menu bar when empty
};
// A top-level frame, hidden. A frame with FCF_TASKLIST names the program:
// its title becomes the application's name.
bool createFrame(HWND frame, const FrameSpec& spec);
// The client of `frame`: it fills the frame below the menu bar. Its pixels
// are a surface sized to it, and the host reports the size (port::sized)
// before this returns and whenever it changes.
bool createClient(HWND client, HWND frame);
// The pixels of a client window, or null. The host reads them when it
// presents the window; whoever draws on them tells it through the
// surface's observer.
gpi::Surface* clientSurface(HWND client);
// Frame creation is complete: a frame without FCF_SIZEBORDER keeps the
// size it has now; with `show`, it is shown, raised and activated, and its
// client takes the keyboard focus.
void finishFrame(HWND frame, bool show);

// Every mouse event goes to client `hwnd` in its coordinates, wherever the
// pointer is, and the host grabs the pointer where it can; 0 releases it.
// A host that cannot grab it (a Wayland desktop gives the pointer to
// whatever is under it) reports port::captureLost when the program's
// windows lose the keyboard focus, as the pointer is then the user's
// elsewhere.
void setCapture(HWND hwnd);

// Takes frame `frame` off the screen at once: a window being destroyed is
// hidden before it hears of its end, however long its end then takes.
void hide(HWND frame);

// Destroys what the host made for `hwnd`: a frame, client, message box,
// dialog or control. Children first: the layer destroys them before their
// parent.
void destroy(HWND hwnd);

// --- Modal windows --------------------------------------------------------

// While `modal` is modal, the program's other windows take no mouse or
// keyboard input and keep their look (nothing of them is repainted), but
// their close requests still arrive, so that closing the program works at
// any moment. A press on one of them, or its activation, brings `modal`
// forward with the keyboard where the desktop lets a program do so, and a
// key pressed in one of them is `modal`'s. Scopes nest; each ends in the
// reverse order of its beginning. At its end the keyboard focus goes to
// `focus` (a client, a dialog or its control, a message box; 0: none), and
// its window becomes the active one, with or without a window manager.
void beginModal(HWND modal);
void endModal(HWND modal, HWND focus);

// A message box with MB_ style `style`, shown at once above `near` (a
// client, frame or dialog; 0: none) and centred on its window (0: on the
// screen); `near`'s window is its transient parent, so that every desktop
// keeps the box above it. The user's answer comes as port::answered.
bool showMessageBox(HWND box, HWND near, std::string_view text, std::string_view caption, USHORT style);

// --- Dialogs and their controls -------------------------------------------

enum class ControlKind { Static, Icon, Entry, PushButton, RadioButton, Other };

// Pixels per dialog unit come from the system font: a horizontal unit is a
// quarter of its average character width, a vertical unit an eighth of its
// character height.
struct DialogUnits {
    int cxChar;
    int cyChar;
    int x(int units) const { return units * cxChar / 4; }
    int y(int units) const { return units * cyChar / 8; }
};
DialogUnits dialogUnits();

// The hidden top-level window of dialog `dlg`, cx x cy pixels, its
// lower-left corner at (x, y) pixels up and right from the lower-left
// corner of `owner`'s window (the client, dialog or control the dialog
// belongs to; 0: centred on the screen), kept on the owner's screen. Its
// title is the application's name.
bool createDialog(HWND dlg, HWND owner, LONG x, LONG y, LONG cx, LONG cy);

struct ControlSpec {
    ControlKind kind = ControlKind::Other;
    USHORT id = 0;
    ULONG style = 0;   // WS_, SS_, ES_, BS_, DT_ bits
    std::string text;  // '~' before a button's mnemonic
    Rect rect;         // within the dialog's window
    Picture icon;      // an icon control's picture
    bool iconOwnSize = false;  // the icon takes its own size, from the lower-left of `rect`
    DialogUnits units;
};
// A control of dialog `dlg`, in the dialog's tab order (the order of
// creation). What the user does to it comes as port::input (keys of the
// dialog's keyboard interface, a push button's WM_COMMAND), port::focused
// and port::clicked (a radio button).
bool createControl(HWND dlg, HWND control, const ControlSpec& spec);
// Shows the dialog above its owner and gives the host's focus to `focus`
// (0: the dialog itself).
void showDialog(HWND dlg, HWND focus);
void hideDialog(HWND dlg);

// An entry field takes this many characters until setTextLimit, as on the
// platform.
inline constexpr int kDefaultTextLimit = 32;

void setControlText(HWND control, std::string_view text);
std::string controlText(HWND control);
void setTextLimit(HWND control, int limit);
void setChecked(HWND control, bool checked);
bool isChecked(HWND control);
void setEnabled(HWND hwnd, bool enabled);
// Gives the host's focus to `control`. With `selectText`, an entry field's
// text is selected, so that typing replaces it. With `byKeyboard`, the
// focus moved by a key, and is shown as the host shows keyboard navigation.
void setFocus(HWND control, bool selectText, bool byKeyboard);
// Push button `button` of dialog `dlg` has the default emphasis, the others
// lose it (0: none has it).
void setDefaultButton(HWND dlg, HWND button);

// --- Text -----------------------------------------------------------------

// Extent of a string in the layer's one font, in pels: `width` is where a
// following string starts, `ascent` the cell height above the baseline and
// `descent` (>= 0) below it. Texts here are single bytes read as Latin-1.
struct TextExtent {
    LONG width;
    LONG ascent;
    LONG descent;
};

// False when there are no fonts (no host) or the text is bad.
bool measureText(const char* chars, LONG count, TextExtent* extent);

// Draws the glyphs of `chars` (background left alone) in `rgb` on a
// bottom-up 0x00RRGGBB surface of cx x cy pels, with the left end of the
// baseline at (x, y) in lower-left coordinates, touching no pixel outside
// `clip` (already clipped to the surface).
bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG x, LONG y, const char* chars, LONG count,
              std::uint32_t rgb, const RECTL& clip);

}  // namespace pm::host

// What the host tells the layer, on the thread that serves its events.
namespace pm::port {

// Input for window `hwnd` in the platform's terms (mouse, WM_CHAR,
// WM_COMMAND), queued as posted messages. A mouse move replaces one to the
// same window still waiting at the end of the queue: the pointer's place is
// what matters. Input, a menu command or a click for a window that a modal
// box or dialog holds goes nowhere.
void input(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Item `id` of frame `frame`'s menu was chosen.
void menuCommand(HWND frame, USHORT id);
// Client `client` is now cx x cy pels; its surface has that size already.
void sized(HWND client, LONG cx, LONG cy);
// The user asks to close `hwnd`: a frame's close button or system menu, or
// a dialog's close.
void closeRequested(HWND hwnd);
// Message box `box` was answered with MBID_ `result`.
void answered(HWND box, USHORT result);
// The user put the keyboard focus on control `control`.
void focused(HWND control);
// The user clicked radio button `control`.
void clicked(HWND control);
// The host could not keep the pointer for `hwnd`, which has the capture
// (see host::setCapture): the capture is released and the window hears
// that the focus has left it (WM_SETFOCUS).
void captureLost(HWND hwnd);

// The display has gone (its connection lost): the host shows nothing any
// more and does nothing that needs the display from now on. `why` says what
// happened, in one line. The program's windows end as at their queue's end,
// each hearing WM_DESTROY, and the process ends with exit code 1 after that
// line on standard error; nothing else runs. Does not return.
[[noreturn]] void displayLost(std::string_view why);

}  // namespace pm::port
