// Layer-internal, Qt-free: what the window calls ask of the host side.
#pragma once

#include "pm/os2def.h"

namespace pm::host {

// Creates the application object on the process's main thread if a display
// can be reached (or the platform is named by QT_QPA_PLATFORM). True when one
// exists and the calling thread is its thread.
bool ensureApplication();

// True when the application exists and the calling thread runs its events.
bool servesThread();

// Lets the host process its events until at least one has been handled; the
// eventfd `wakeFd` counts as an event source and is drained when it fires.
// Only where servesThread().
void waitForEvents(int wakeFd);

// Forgets the eventfd of a queue being destroyed.
void forgetWakeFd(int wakeFd);

// Called by WinTerminate on the main thread: deletes the application once no
// window needs it any more.
void releaseApplication();

// The screen's depth in bits per pixel (24 without a display).
int screenDepth();

// For tests: while set, WinMessageBox shows nothing and returns what this
// answers instead of a user.
using MessageBoxAnswer = USHORT (*)(HWND owner, PCSZ text, PCSZ caption, USHORT style);
void setMessageBoxAnswer(MessageBoxAnswer answer);

}  // namespace pm::host
