// Observers of the layer (not platform calls), for whatever follows or
// drives a program from outside as a user would: tests, benchmarks,
// automation, a progress display. Each is one pointer that the program's
// main thread sets while nothing it observes is under way; null stops it.
// Nothing observed changes what the program does unless the observer says
// so where it may (answering a box).
#pragma once

#include "pm/os2def.h"

namespace pm::layer {

// What threads started by _beginthread draw, on the drawing thread, before
// the drawing: each GpiErase (a new picture begins), and each GpiSetPel and
// each block that GpiBitBlt fills (ROP_PATCOPY), one sample each.
class DrawingObserver {
public:
    virtual void erasing(HPS hps) = 0;
    virtual void sample(HPS hps) = 0;

protected:
    ~DrawingObserver() = default;
};
void observeDrawing(DrawingObserver* observer);

// Every WinMessageBox before it shows: returning an MBID_ answers it in the
// user's place and the box is not shown; 0 lets the user answer. Main
// thread.
class MessageBoxObserver {
public:
    virtual USHORT showing(HWND owner, PCSZ text, PCSZ caption, USHORT style) = 0;

protected:
    ~MessageBoxObserver() = default;
};
void observeMessageBoxes(MessageBoxObserver* observer);

// Every message that reaches default processing (WinDefWindowProc), with
// the result it gives, on the thread that processes it.
class DefaultProcessingObserver {
public:
    virtual void processed(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result) = 0;

protected:
    ~DefaultProcessingObserver() = default;
};
void observeDefaultProcessing(DefaultProcessingObserver* observer);

// The modal loops of message boxes and dialogs (WinMessageBox, WinDlgBox)
// call the hook, when one is set, each time they have nothing to dispatch
// and nothing to paint, before they wait for the host: what the user sees
// is then up to date. `modal` is the box or the dialog. The hook returns
// whether it did anything; if it did, the loop looks again before it
// waits. Main thread.
enum class ModalKind { MessageBox, Dialog };
using ModalIdleHook = bool (*)(HWND modal, ModalKind kind);
void setModalIdleHook(ModalIdleHook hook);
ModalIdleHook modalIdleHook();

}  // namespace pm::layer
