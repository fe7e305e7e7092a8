// What tests share, linked into test executables only, on either host:
// acting on dialogs as a user would, answering message boxes, watching
// default processing, and finding the Qt host's widget of a window.
#pragma once

#include <functional>
#include <string_view>

#include "gpi/surface.h"
#include "pm/gpi.h"
#include "pm/win.h"

class QWidget;

namespace support {

// Scripted input for dialogs: actions queued before a dialog runs and
// carried out one at a time by the innermost dialog's modal loop whenever it
// has nothing to do (the layer's modal idle hook), as a user would act on
// what the screen shows. Keys and typed text go to the control with the
// focus, as the host's key events; a click to the control with the id.
// Main thread only.
namespace script {
void key(USHORT virtualKey);       // VK_* press and release
void type(std::string_view text);  // characters, code page 437
void click(USHORT id);
void call(std::function<void(HWND hwndDlg)> action);
void clear();
bool empty();
}  // namespace script

// While an answer is set, WinMessageBox shows nothing and returns what it
// answers instead of a user (0: the user answers), through the layer's
// observer of message boxes.
using MessageBoxAnswer = USHORT (*)(HWND owner, PCSZ text, PCSZ caption, USHORT style);
void answerMessageBoxes(MessageBoxAnswer answer);

// While a watch is set, it is told of every call of WinDefWindowProc with
// its arguments and the result of the default processing.
using DefaultWatch = void (*)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result);
void watchDefaultProcessing(DefaultWatch watch);

// On the Qt host: the host's widget of window `hwnd` (its frame, client,
// dialog or control), found through the handle the host tags its widgets
// with; null if none.
QWidget* widgetOf(HWND hwnd);

// The pixels a presentation space draws on, or null: the graphics calls
// have no way yet to read pixels back. Read them where nothing draws
// meanwhile (the lock held, the render stopped).
const pm::gpi::Surface* surfaceOf(HPS hps);
// A device context that draws on `surface`, a scratch surface of the
// test's own (close it with DevCloseDC before the surface goes).
HDC openSurfaceDC(pm::gpi::Surface* surface);

}  // namespace support
