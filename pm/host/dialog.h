// Layer-internal, Qt-free: what the dialog manager asks of the host side.
// Texts cross this boundary in code page 437. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pm/os2def.h"
#include "res/dialog.h"
#include "win/dialog.h"
#include "win/window.h"

namespace pm::host {

// True when dialogs can be shown on the calling thread (an application
// with widgets runs there).
bool dialogsAvailable();

// Pixels per dialog unit, from the application's font.
win::DialogUnits dialogUnits();

// The hidden top-level widget of dialog `hwnd`: `frame` gives its size in
// dialog units and its position relative to the lower-left corner of
// `owner` (kept on the owner's screen).
std::unique_ptr<win::HostWindow> makeDialogHost(HWND hwnd, HWND owner, const res::DialogItem& frame);

// The widget of a control inside dialog `hwndDlg`, placed from the
// template's dialog units.
// An icon control shows the pointer resource its text names from `module`.
std::unique_ptr<win::HostWindow> makeControlHost(HWND hwndDlg, HWND hwnd, win::ControlKind kind,
                                                 const res::DialogItem& item, int frameCy, HMODULE module);

// Shows the dialog modal to its owner, above it, and gives the host's focus
// to the dialog's focus control.
void showDialog(HWND hwndDlg);
void hideDialog(HWND hwndDlg);

// The text limit of a new entry field, as the platform has it.
inline constexpr int kDefaultTextLimit = 32;

void setControlText(HWND hwnd, std::string_view text);
std::string controlText(HWND hwnd);
void setTextLimit(HWND hwnd, int limit);
void setChecked(HWND hwnd, bool checked);
bool isChecked(HWND hwnd);
void setEnabled(HWND hwnd, bool enabled);
void setFocus(HWND hwnd, bool selectText);

// Scripted input, delivered as host events to a control's widget.
void sendKey(HWND hwnd, USHORT virtualKey);
void sendText(HWND hwnd, std::string_view text);
void sendClick(HWND hwnd);
// Lets the host handle what is pending without waiting.
void processPending();

}  // namespace pm::host
