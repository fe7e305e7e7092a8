// Settings of the layer itself (not platform calls): a way to try the program
// as on an older display, fault switches and a trace. Its observers are in
// pm/observe.h.
#pragma once

#include "pm/os2def.h"

namespace pm::layer {

enum class Fault {
    BitmapCreation,  // GpiCreateBitmap returns 0
    ThreadStart,     // _beginthread returns -1
    NoBarrier,       // the kernel has no barrier on all of a process's threads (before Linux 4.14)
};

// Faults are off unless a program turns them on, or the environment
// variable ZORVINTE_FAULT names them ("bitmap", "thread", "barrier",
// comma-separated): a way to try the program as it fails, or as on an older
// kernel, where a suspension of the render thread takes its slower way.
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

}  // namespace pm::layer
