// The viewer with the completion of its first image held back until the
// user double-clicks: the order a user meets who starts a selection just as
// the render ends, made certain. ZORVINTE_TEST_ORDER=box dispatches the
// completion first and the double-click inside the box's loop; otherwise
// the double-click goes first. The held completion is announced in the
// trace as "completion-held". Test code: the viewer's own main with
// WinGetMsg wrapped at link time.
#include <cstdlib>
#include <cstring>

#include "pm/layer.h"
#include "pm/win.h"
#include "shell/shell.h"

BOOL realGetMsg(HAB anchor, PQMSG qmsg, HWND hwnd, USHORT first, USHORT last) __asm__("__real__Z9WinGetMsgjP4QMSGjtt");

extern "C" {
BOOL wrappedGetMsg(HAB anchor, PQMSG qmsg, HWND hwnd, USHORT first, USHORT last) __asm__(
    "__wrap__Z9WinGetMsgjP4QMSGjtt");
}

namespace {

bool boxFirst()
{
    const char* order = std::getenv("ZORVINTE_TEST_ORDER");
    return order != nullptr && std::strcmp(order, "box") == 0;
}

QMSG heldCompletion;
bool holdingCompletion = false;
QMSG heldClick;
bool holdingClick = false;
bool released = false;

}  // namespace

BOOL wrappedGetMsg(HAB anchor, PQMSG qmsg, HWND hwnd, USHORT first, USHORT last)
{
    for (;;) {
        if (holdingClick) {
            *qmsg = heldClick;
            holdingClick = false;
            return TRUE;
        }
        if (holdingCompletion && fTracking) {
            *qmsg = heldCompletion;
            holdingCompletion = false;
            released = true;
            return TRUE;
        }
        const BOOL got = realGetMsg(anchor, qmsg, hwnd, first, last);
        if (!got || released)
            return got;
        if (qmsg->msg == WM_IMAGECOMPLETE && !holdingCompletion) {
            heldCompletion = *qmsg;
            holdingCompletion = true;
            pm::layer::trace("completion-held");
            continue;
        }
        if (holdingCompletion && qmsg->msg == WM_BUTTON1DBLCLK && boxFirst()) {
            heldClick = *qmsg;
            holdingClick = true;
            *qmsg = heldCompletion;
            holdingCompletion = false;
            released = true;
            return TRUE;
        }
        return got;
    }
}
