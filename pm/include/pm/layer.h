// Settings of the layer itself (not platform calls): a way to try the program
// as on an older display, fault switches, a trace, and a hook on the modal
// loops.
#pragma once

#include "pm/os2def.h"

namespace pm::layer {

enum class Fault {
    BitmapCreation,  // GpiCreateBitmap returns 0
    ThreadStart,     // _beginthread returns -1
    NoBarrier,       // the kernel has no barrier on all of a process's threads
};

// Faults are off unless a test turns them on, or the environment variable
// ZORVINTE_FAULT names them ("bitmap", "thread", comma-separated; the
// barrier has no name there: it changes nothing a user can see).
void setFault(Fault fault, bool on);
bool faultActive(Fault fault);

// With the environment variable ZORVINTE_TRACE set to a non-empty value, the
// layer writes one line to standard error for each of a few events that tests
// of the running program watch for, each starting "zorvinte-trace: ":
//   bitmap CX CY                      a bitmap was created
//   textbox N ASCENT DESCENT WIDTH    a text of N characters was measured
//   client CX CY at X Y in OX OY      the client's new size in pels, its top-left
//                                     corner on the screen and inside its frame
//                                     (without "at X Y" where the desktop tells
//                                     no program where its windows are: Wayland)
//   frame WINDOW                      the frame was shown, its host window id
//   msgbox WINDOW TEXT                a message box was shown, then
//   button ID X Y CX CY               each of its buttons (MBID_) inside its window
//   msgbox-end RESULT                 it has gone
//   dialog ID                         dialog template ID is being shown
//   dialog-window WINDOW              its host window id, then
//   control ID X Y CX CY              each of its controls inside that window,
//                                     in device pixels
//   dialog-end ID RESULT              a dialog has gone
//   modal-forward WINDOW WHY          a press on a window that a modal box or
//                                     dialog holds, or its activation (WHY:
//                                     press, activation), brought the modal one
//                                     (its host window id) forward
//   display-lost                      the display has gone; the program ends
bool tracing();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The modal loops of message boxes and dialogs (WinMessageBox, WinDlgBox)
// call the hook, when one is set, each time they have nothing to dispatch
// and nothing to paint, before they wait for the host: what the user sees
// is then up to date. `modal` is the box or the dialog. The hook returns
// whether it did anything; if it did, the loop looks again before it
// waits. For whatever acts on the screen as a user would (tests,
// automation). Main thread.
enum class ModalKind { MessageBox, Dialog };
using ModalIdleHook = bool (*)(HWND modal, ModalKind kind);
void setModalIdleHook(ModalIdleHook hook);
ModalIdleHook modalIdleHook();

}  // namespace pm::layer
