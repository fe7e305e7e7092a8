// The port: the one interface through which the layer asks its host for
// what only a host can do, in the layer's own terms, and the few calls by
// which the host tells the layer what happened. A host is an object of a
// class derived from pm::host::Host that the host's library installs as the
// program starts (port::install); an entry it leaves out keeps the default
// of a host without a display. The host calls the layer only through
// pm::port; the layer reaches its host through nothing else. So the layer's
// libraries need no host to link, and a host is a library above them that
// the executable picks. Qt-free, and nothing of the layer's areas.
//
// Windows are named by their handles: a host keeps its own record of what it
// made for each one. Geometry is in device pixels (one pel is one pixel),
// with the origin at the top-left of the screen or of a window, y growing
// downwards, as hosts have it; the layer turns it into the platform's
// lower-left pels. Texts are UTF-8 (the layer turns the platform's code page
// 437 into it and back). Every call is made on the thread that serves the
// host's events unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pm/layer.h"
#include "pm/win.h"

namespace pm::host {

// --- What the host works with ---------------------------------------------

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

// Extent of a string in the layer's one font, in pels: `width` is where a
// following string starts, `ascent` the cell height above the baseline and
// `descent` (>= 0) below it.
struct TextExtent {
    LONG width;
    LONG ascent;
    LONG descent;
};

// A client window's pixels, as the layer keeps them, for the host to
// present: 0x00RRGGBB values, row 0 at the bottom. Their owner is the
// thread that serves the host's events.
class PixelSource {
public:
    // While they are locked, their size and what they show stay as they are.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Locked: their size in pels (the last that port::sized reported).
    virtual LONG cx() const = 0;
    virtual LONG cy() const = 0;
    // Owning thread, locked: what row `y` shows in columns x0 to x1 - 1
    // (inside the pixels), as opaque 0xFFRRGGBB.
    virtual void compose(LONG y, LONG x0, LONG x1, std::uint32_t* out) = 0;
    // Any thread: the rows that other threads changed since the last call,
    // over the whole width; false when none did.
    virtual bool takeChanged(RECTL* rect) = 0;

protected:
    ~PixelSource() = default;
};

// The host's side of a client's pixels: told of their changes.
class PixelSink {
public:
    // On the owning thread, at once, so that its drawing can be shown at
    // once (with plain pixels, on the thread that drew, with the pixels
    // locked: see PixelKind).
    virtual void changedHere(const RECTL& rect) = 0;
    // From other threads: something changed (see PixelSource::takeChanged).
    // Must not call into the host's toolkit.
    virtual void changedElsewhere() = 0;

protected:
    ~PixelSink() = default;
};

// How the layer keeps a client's pixels.
enum class PixelKind {
    // As a window's are, for a host that presents them: band copies from a
    // bitmap show its rows rather than copying them, inversions are an
    // overlay, and other threads' drawing only marks rows as changed.
    Window,
    // Every drawing lands in the pixels themselves and is reported at once
    // as changedHere, from any thread: for a host that watches each change.
    Plain,
};

// The entry points of a host. Each has a default: that of a host without a
// display, which opens none, makes no windows, measures no text and shows
// nothing. Every call is made on the thread that serves the host's events
// unless it says otherwise.
class Host {
public:
    // --- The host and its events ---

    // Connects to the display when one can be reached from the calling
    // thread (the process's main thread). True when the host is up and the
    // calling thread serves its events. When no display can be opened, the
    // host says once on standard error what is missing, and is false from
    // then on.
    virtual bool open() { return false; }
    // True when the host is up and the calling thread serves its events.
    // Any thread.
    virtual bool servesThread() { return false; }
    // Handles host events until at least one has been handled; the eventfd
    // `wakeFd` counts as an event source and is drained when it fires.
    virtual void waitForEvents(int /*wakeFd*/) {}
    // Forgets the eventfd of a queue being destroyed.
    virtual void forgetWakeFd(int /*wakeFd*/) {}
    // Disconnects once no window needs the display any more (WinTerminate).
    virtual void close() {}

    // --- The screen ---

    // Any thread. On the host's thread it opens the host and measures the
    // primary screen; elsewhere, or without a display, it gives the values
    // last measured (before any, a common screen of 1024 x 768).
    virtual Screen screen() { return Screen{}; }

    // --- Frames and clients ---

    // A top-level frame, hidden. A frame with FCF_TASKLIST names the
    // program: its title becomes the application's name.
    virtual bool createFrame(HWND /*frame*/, const FrameSpec& /*spec*/) { return false; }
    // The client of `frame`: it fills the frame below the menu bar. Before
    // it returns, the host asks the layer for the client's pixels
    // (port::makePixels) and reports their size (port::sized), and it
    // reports the size again whenever it changes.
    virtual bool createClient(HWND /*client*/, HWND /*frame*/) { return false; }
    // Frame creation is complete: a frame without FCF_SIZEBORDER keeps the
    // size it has now; with `show`, it is shown, raised and activated, and
    // its client takes the keyboard focus.
    virtual void finishFrame(HWND /*frame*/, bool /*show*/) {}

    // Every mouse event goes to client `hwnd` in its coordinates, wherever
    // the pointer is, and the host grabs the pointer where it can; 0
    // releases it. A host that cannot grab it (a Wayland desktop gives the
    // pointer to whatever is under it) reports port::captureLost when the
    // program's windows lose the keyboard focus, as the pointer is then the
    // user's elsewhere.
    virtual void setCapture(HWND /*hwnd*/) {}

    // Takes frame `frame` off the screen at once: a window being destroyed
    // is hidden before it hears of its end, however long its end then
    // takes.
    virtual void hide(HWND /*frame*/) {}

    // Destroys what the host made for `hwnd`: a frame, client, message box,
    // dialog or control. Children first: the layer destroys them before
    // their parent.
    virtual void destroy(HWND /*hwnd*/) {}

    // --- Modal windows ---

    // While `modal` is modal, the program's other windows take no mouse or
    // keyboard input and keep their look (nothing of them is repainted),
    // but their close requests still arrive, so that closing the program
    // works at any moment. A press on one of them, or its activation,
    // brings `modal` forward with the keyboard where the desktop lets a
    // program do so, and a key pressed in one of them is `modal`'s. Scopes
    // nest; each ends in the reverse order of its beginning. At its end the
    // keyboard focus goes to `focus` (a client, a dialog or its control, a
    // message box; 0: none), and its window becomes the active one, with or
    // without a window manager.
    virtual void beginModal(HWND /*modal*/) {}
    virtual void endModal(HWND /*modal*/, HWND /*focus*/) {}

    // A message box with MB_ style `style`, shown at once above `near` (a
    // client, frame or dialog; 0: none) and centred on its window (0: on
    // the screen); `near`'s window is its transient parent, so that every
    // desktop keeps the box above it. The user's answer comes as
    // port::answered.
    virtual bool showMessageBox(HWND /*box*/, HWND /*near*/, std::string_view /*text*/, std::string_view /*caption*/,
                                USHORT /*style*/)
    {
        return false;
    }

    // --- Dialogs and their controls ---

    virtual DialogUnits dialogUnits() { return DialogUnits{8, 16}; }

    // The hidden top-level window of dialog `dlg`, cx x cy pixels, its
    // lower-left corner at (x, y) pixels up and right from the lower-left
    // corner of `owner`'s window (the client, dialog or control the dialog
    // belongs to; 0: centred on the screen), kept on the owner's screen.
    // Its title is the application's name.
    virtual bool createDialog(HWND /*dlg*/, HWND /*owner*/, LONG /*x*/, LONG /*y*/, LONG /*cx*/, LONG /*cy*/)
    {
        return false;
    }
    // A control of dialog `dlg`, in the dialog's tab order (the order of
    // creation). What the user does to it comes as port::dialogKey (every
    // key, before the control acts on it), port::editing (every change the
    // user makes to an entry field's text, before it is shown),
    // port::input (a push button's WM_COMMAND), port::focused and
    // port::clicked (a radio button).
    virtual bool createControl(HWND /*dlg*/, HWND /*control*/, const ControlSpec& /*spec*/) { return false; }
    // Shows the dialog above its owner and gives the host's focus to
    // `focus` (0: the dialog itself).
    virtual void showDialog(HWND /*dlg*/, HWND /*focus*/) {}
    virtual void hideDialog(HWND /*dlg*/) {}

    virtual void setControlText(HWND /*control*/, std::string_view /*text*/) {}
    virtual std::string controlText(HWND /*control*/) { return std::string(); }
    virtual void setChecked(HWND /*control*/, bool /*checked*/) {}
    virtual bool isChecked(HWND /*control*/) { return false; }
    virtual void setEnabled(HWND /*hwnd*/, bool /*enabled*/) {}
    // Gives the host's focus to `control`. With `selectText`, an entry
    // field's text is selected, so that typing replaces it. With
    // `byKeyboard`, the focus moved by a key, and is shown as the host
    // shows keyboard navigation.
    virtual void setFocus(HWND /*control*/, bool /*selectText*/, bool /*byKeyboard*/) {}
    // Push button `button` of dialog `dlg` has the default emphasis, the
    // others lose it (0: none has it).
    virtual void setDefaultButton(HWND /*dlg*/, HWND /*button*/) {}

    // --- Text ---

    // The extent of a string in the layer's one font. False when there are
    // no fonts (no host) or the text is bad. Texts here are single bytes
    // read as Latin-1.
    virtual bool measureText(const char* /*chars*/, LONG /*count*/, TextExtent* /*extent*/) { return false; }

    // Draws the glyphs of `chars` (background left alone) in `rgb` on a
    // bottom-up 0x00RRGGBB surface of cx x cy pels, with the left end of
    // the baseline at (x, y) in lower-left coordinates, touching no pixel
    // outside `clip` (already clipped to the surface).
    virtual bool drawText(std::uint32_t* /*bits*/, LONG /*cx*/, LONG /*cy*/, LONG /*x*/, LONG /*y*/,
                          const char* /*chars*/, LONG /*count*/, std::uint32_t /*rgb*/, const RECTL& /*clip*/)
    {
        return false;
    }

protected:
    ~Host() = default;
};

}  // namespace pm::host

// What the host tells the layer, on the thread that serves its events.
namespace pm::port {

// The host the layer asks: the one installed, else the default one (no
// display). A host's library installs its host as the program starts, before
// main; null puts the default back. Any thread may ask; installing is for
// the start.
void install(host::Host* host);
host::Host& host();

// The calling thread is about to serve the display, before the host starts
// threads of its own: the layer gives it, and the threads it starts, the
// scheduling that answers the display at once.
void servingDisplay();

// From createClient: the layer makes the pixels of client `client`, of
// `kind`, and keeps them until the client is destroyed; `sink` (null:
// nobody presents them) hears of their changes. Null for a window that is
// not a client being made.
host::PixelSource* makePixels(HWND client, host::PixelKind kind, host::PixelSink* sink);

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
// Key `vk` (VK_) went down, or up with KC_KEYUP in `flags`, in dialog `hwnd`
// or one of its controls; `flags` has its KC_ shift state, and KC_PREVDOWN
// for a repeat. True when it is a key of the dialog's keyboard interface
// (Enter, Escape, Tab, the arrows, but those an entry field edits with): the
// dialog hears it as WM_CHAR (unless `onlyAsk`), and the control must not
// act on it.
bool dialogKey(HWND hwnd, USHORT vk, USHORT flags, bool onlyAsk);
// The user changes entry field `control`'s text to `text`, with the cursor
// after `cursor` characters. The layer keeps it to the field's text limit
// and to what code page 437 holds: it cuts what goes past the limit from
// the end of what was put in (before the cursor, which follows), or refuses
// the change (false), which leaves the field as it was.
bool editing(HWND control, std::string* text, int* cursor);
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
