// The viewer with the completion of its first image held back until the
// user double-clicks: the order a user meets who starts a selection just as
// the render ends, made certain. ZORVINTE_TEST_ORDER=box dispatches the
// completion first and the double-click inside the box's loop; otherwise
// the double-click goes first. The held completion is announced in the
// trace as "completion-held". Test code: the viewer's own entry, with a
// loop of its own that holds the completion back.
#include <cstdlib>
#include <cstring>

#include "pm/layer.h"
#include "pm/win.h"
#include "shell/shell.h"

namespace {

bool boxFirst()
{
    const char* order = std::getenv("ZORVINTE_TEST_ORDER");
    return order != nullptr && std::strcmp(order, "box") == 0;
}

}  // namespace

int main()
{
    HWND hwndClient = NULLHANDLE;
    const HWND hwndFrame = OpenViewer(&hwndClient);
    QMSG qmsg;
    QMSG held{};
    bool holding = false;
    bool released = false;
    while (hwndFrame != NULLHANDLE && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        if (!released && !holding && qmsg.msg == WM_IMAGECOMPLETE) {
            held = qmsg;
            holding = true;
            pm::layer::trace("completion-held");
            continue;
        }
        if (holding && qmsg.msg == WM_BUTTON1DBLCLK && boxFirst()) {
            // Queued again, the double-click comes to the box's loop.
            WinPostMsg(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
            holding = false;
            released = true;
            WinDispatchMsg(hab, &held);
            continue;
        }
        WinDispatchMsg(hab, &qmsg);
        if (holding && fTracking) {
            holding = false;
            released = true;
            WinDispatchMsg(hab, &held);
        }
    }
    CloseViewer(hwndFrame);
    return hwndFrame != NULLHANDLE ? 0 : 1;
}
