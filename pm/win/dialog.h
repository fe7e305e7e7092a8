// Layer-internal: the dialog manager as the window calls see it.
//
// A dialog is a layer window (its procedure is the program's dialog
// procedure) whose children are the control windows built from the
// template, in template order: that order is the tab and arrow-key cycle.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pm/win.h"
#include "port/port.h"

namespace pm::win {

using host::ControlKind;
using host::DialogUnits;

// An entry field takes this many characters until EM_SETTEXTLIMIT, as on the
// platform.
inline constexpr int kDefaultTextLimit = 32;

// Control kinds, from the template's class and style.
ControlKind controlKind(USHORT classIndex, ULONG style);

struct DialogControl {
    HWND hwnd;
    ControlKind kind;
    // An entry field's: the characters it takes (EM_SETTEXTLIMIT), and its
    // text in code page 437 as the program set it or the user's last edit
    // left it.
    int textLimit = kDefaultTextLimit;
    std::string entered;
};

// A running modal dialog. Lives on the stack of its WinDlgBox.
struct Dialog {
    HWND hwnd = 0;
    HWND owner = 0;
    std::vector<DialogControl> controls;  // template order
    HWND focus = 0;              // the control with the keyboard focus, or 0
    bool dismissed = false;
    USHORT result = 0;
};

// The running dialog `hwnd`, or null.
Dialog* findDialog(HWND hwnd);
// The dialog a control belongs to (or the dialog itself), or null.
Dialog* dialogOf(HWND hwnd);
// The record of control `hwnd` of a running dialog, or null.
DialogControl* controlRecord(HWND hwnd);
// The innermost running dialog, or null.
Dialog* activeDialog();

// Keyboard navigation over a dialog's controls in template order: the next
// or previous WS_TABSTOP control (Tab, Shift+Tab), or the next or previous
// one within the WS_GROUP group of `from` (arrow keys). Disabled and hidden
// controls are skipped; the cycles wrap. Returns 0 when there is none.
HWND nextTabStop(const Dialog& dialog, HWND from, bool forward);
HWND nextInGroup(const Dialog& dialog, HWND from, bool forward);
// The first control to give the focus to when the procedure did not.
HWND firstFocus(const Dialog& dialog);
// The push button that Enter presses: the focused push button, else the
// BS_DEFAULT one; 0 when none is enabled.
HWND enterButton(const Dialog& dialog);

// How the keyboard focus comes to a control.
enum class FocusMove {
    Program,  // WinSetFocus
    Opening,  // the dialog's first focus
    Tab,      // Tab or Shift+Tab
    Arrow,    // an arrow key within a group
};
// Moves the keyboard focus to control `hwnd` of its dialog (host and
// record). Reached by Tab, or on opening, an entry field's text is
// selected, so that typing replaces it; moved by a key, the focus is shown
// as keyboard navigation is.
void focusControl(Dialog& dialog, HWND hwnd, FocusMove move = FocusMove::Program);
// Shows the push button that Enter presses (enterButton) as the default.
void showEnterButton(const Dialog& dialog);
// Checks auto radio button `hwnd`, unchecks the others of its group and
// tells the dialog with WM_CONTROL (BN_CLICKED). What a click, Space or an
// arrow key onto it does.
void chooseRadio(HWND hwnd);

// The decimal conversion of WinQueryDlgItemShort. Blanks around the number
// are ignored. Unsigned: digits only; a value above 65535 gives 65535.
// Signed: an optional '-', then digits; the value is clamped to
// -32768..32767. Anything else (empty, letters, a '+', inner blanks) gives
// 0. `ok` is false for anything but an in-range number.
struct ShortConversion {
    USHORT value;
    bool ok;
};
ShortConversion convertShort(std::string_view text, bool isSigned);

// A control at (x, y, cx, cy) dialog units from the lower-left of a frame
// `frameCy` units high, in pixels from the frame's top-left.
host::Rect controlRect(const DialogUnits& du, int frameCy, int x, int y, int cx, int cy);

}  // namespace pm::win
